// Free functions through which the host and the library learn about the machine and the
// host's folders: operating system, device model (from the firmware tables), display and
// language properties, the host's folders and version text, the temporary folder, a
// process-wide table that substitutes one 32-bit value for another, and two drawing functions.
#pragma once

#include <cstdint>

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CDC;
using HDC = CDC *;

using sysq04rt_os = int32_t;
using sysq04rt_hh = int32_t;
using sysq04rt_language = int32_t;

// Operating system and device.
// The operating-system code (0 until determined). There is no Windows version to read: the
// code is 12 (the "NT 10.x" family), and determining it writes
// "determine_operating_system() 10 0" to the debugger output.
sysq04rt_os _operatingsystem();
// Determines the operating system again and returns 0 (the version is never known).
int32_t _operatingsystemversion();
// The device-model code: 21 for the recognised tablet family, 1 for any other machine; the
// firmware table is read once, from the registry value HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Services\mssmbios\Data" "SMBiosData".
sysq04rt_hh _handheldVersion();
// Sets the model code unless the current code is other than 0, 1, 3 or 21 (then false).
bool _setHandheldVersion(sysq04rt_hh code);
// The serial number read from the firmware tables, for the tablet model (21) only.
CString _biosSerialNumber();
// For tests only: forgets the detected operating system, device model and serial number,
// so that the next query determines them again (from the firmware table in the registry).
void _resetDeviceDetectionForTests();

// Capability queries (from the device model).
bool _isWVGADisplay();
bool _isNewPykeOS();
bool _handheldCanHaveInBuildVR9Radio();
bool _handheldCanHaveInBuildModem();
bool _handheldCanHaveInBuildVarnelRTK();
bool _isDefaultFontSize();

// Display and shell.
double _checkForHighResolution();
bool _useHighResolutionButtons();
int _taskbarheight();
sysq04rt_language _languageVersion();
void _setLanguageVersion(sysq04rt_language code);

// Folders and version texts (each getter returns its static text of at most 259 characters).
void _setVarnelRootPath(const WCHAR *path);
const WCHAR *_varnelRootPath();
void _setVarnelQX7RPath(const WCHAR *path);
const WCHAR *_varnelQX7RPath();
const WCHAR *_varnelWorkNestInboxPath();
void _setVarnelExePath(const WCHAR *path);
const WCHAR *_varnelExePath();
void _setVarnelApplicationVersion(const WCHAR *text);
const WCHAR *_varnelApplicationVersion();
// The temporary folder ($TMPDIR, else /tmp), with its trailing separator.
CString _tempFilePath();

// Value substitution.
void _REPLACE_LOAD(uint32_t from, uint32_t to);
uint32_t _REPLACE(uint32_t value);
void _REPLACE_FLAG(bool enabled);
void _REPLACE_CLEANUP();

// Drawing (platform/Gdi.h). Both read the operating-system code as determined so far, without
// determining it.
// Copies the source rectangle onto the destination rectangle, stretched, leaving out the
// pixels of the transparent colour; before the operating system is determined (code 0, and
// for code 1) it is a plain AND copy of the destination size from the source's origin.
// Returns the copy's result (nonzero on success).
BOOL _transparentblt(HDC hdc, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                     int hSrc, COLORREF transparent);
// A rectangle gradient from (left, top) to (right, bottom), horizontal (mode 0) or vertical
// (mode 1): from the colour to the colour's channels divided by `divisor` (each result kept
// within 0..65535 of the 16-bit channel). With a radius above 0 the corners outside a
// rounded rectangle of that corner size are painted in the background colour. Draws nothing
// before the operating system is determined.
void _gradientfill(HDC hdc, int left, int top, int right, int bottom, int radius, COLORREF background, COLORREF colour,
                   float divisor, int mode);

// Attributes of a DOM element, as the records written mostly as attributes read them. A
// number is the leading decimal number of the text, read with a point as the decimal
// separator whatever the process locale ("12.5" is 12.5; a text without one is 0.0); a text
// without a point may have a comma in its place, as a comma-decimal locale writes numbers
// ("12,5" is 12.5).
// An attribute is missing when the element has none of that name.
#pragma once

#include "platform/CString.h"
#include "platform/XmlDom.h"

namespace machinexml {

// False (value untouched) when the attribute is missing.
bool GetAttributeText(const platform::XmlNode &element, const CString &name, CString &value);
bool GetAttributeDouble(const platform::XmlNode &element, const CString &name, double &value);
// Throw std::runtime_error("Attribute not found") when the attribute is missing.
CString GetRequiredAttributeText(const platform::XmlNode &element, const CString &name);
double GetRequiredAttributeDouble(const platform::XmlNode &element, const CString &name);

} // namespace machinexml

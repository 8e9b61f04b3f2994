// Which sanitizers the code is built with, for GCC and clang alike: MC_ADDRESS_SANITIZER and
// MC_THREAD_SANITIZER are 1 under those sanitizers (MC_THREAD_SANITIZER also under the memory
// sanitizer, whose instrumented frames are as large), else 0.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MC_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MC_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef MC_ADDRESS_SANITIZER
#define MC_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__)
#define MC_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MC_THREAD_SANITIZER 1
#endif
#endif
#ifndef MC_THREAD_SANITIZER
#define MC_THREAD_SANITIZER 0
#endif

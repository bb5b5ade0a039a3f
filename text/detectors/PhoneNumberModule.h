#pragma once

// The table of the phone-number module (libquillery-phonenumbers.so), which holds the code that
// calls the phone-number library. Only PhoneNumberDetector.cpp and the module itself use it.

#include "text/detectors/Detection.h"

#include <QStringView>

#include <string>
#include <vector>

namespace quillery::detectors {

struct PhoneNumberModuleTable {
    static constexpr int kVersion = 1;
    int version;
    // The numbers of text for a region the library knows (see detectPhoneNumbers).
    std::vector<Detection> (*scan)(QStringView text, const std::string& region);
    // Whether the library knows the region ("DE"); false for null.
    bool (*isKnownRegion)(const char* country);
};

inline constexpr char kPhoneNumberModuleFileName[] = "libquillery-phonenumbers.so";

} // namespace quillery::detectors

#pragma once

// The table of the phone-number module (libquillery-phonenumbers.so), which holds the code that
// calls the phone-number library. Only PhoneNumberDetector.cpp and the module itself use it.

#include "text/detectors/Detection.h"

#include <QStringView>

#include <functional>
#include <string>

namespace quillery::detectors {

struct PhoneNumberModuleTable {
    static constexpr int kVersion = 2;
    int version;
    // Hands the numbers of text for a region the library knows to visit in order, until it
    // returns false (see forEachPhoneNumber).
    void (*scan)(QStringView text, const std::string& region, const std::function<bool(const Detection&)>& visit);
    // Whether the library knows the region ("DE"); false for null.
    bool (*isKnownRegion)(const char* country);
};

inline constexpr char kPhoneNumberModuleFileName[] = "libquillery-phonenumbers.so";

} // namespace quillery::detectors

#pragma once

#include "tests/support/CapturedMessages.h"
#include "tests/support/TestFiles.h"


// Headers every test source includes, parsed once per build.
#pragma once
#include "VelmoraKitPch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

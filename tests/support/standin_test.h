// The base of every native test that runs product code on the stand-in: a fresh stand-in before
// and after each test.
#pragma once

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "standin/reset_control.h"

// The module handle the tests pass as the program's instance.
inline const HINSTANCE kInstance = reinterpret_cast<HINSTANCE>(0x400000);

class StandinTest : public ::testing::Test {
protected:
  void SetUp() override { StandinResetAll(); }
  void TearDown() override { StandinResetAll(); }
};

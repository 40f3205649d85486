// What a test of the image code can know of the memory behind its blocks. Natively that is the
// stand-in's, which fills the bytes an allocation leaves undefined with kUndefinedByte and knows
// every locked block; on Windows it is the system's, whose undefined bytes hold anything and which
// tells only each block's own lock count.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/win32.h"

constexpr uint8_t kUndefinedByte = 0xCD;

// Starts each test afresh: natively every block freed, armed failures and reports cleared.
void ResetPlatformState();

// Whether bytes no one wrote still hold kUndefinedByte.
bool MarksUndefinedBytes();

// No block is locked: natively none at all, on Windows none of these.
bool NoneLocked(std::initializer_list<HGLOBAL> blocks);

#pragma once

#include "platform/win.h"

// 1 while the animation timer exists; 0 before creation or when SetTimer failed.
extern WORD TimerId;
constexpr UINT_PTR AnimationTimer = 1;

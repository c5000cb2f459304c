// The controls the drawn windows share: label, button, single-line field with caret and
// selection, scrollbar and tip. Each takes one options struct with named fields; what a
// window draws differently from another is a style field, so that each keeps its pixels.
#pragma once

#include "widgets/button.h"
#include "widgets/field.h"
#include "widgets/label.h"
#include "widgets/scrollbar.h"
#include "widgets/tip.h"

// The stage the shared widgets are tested on.
#pragma once

#include "support/GameStage.h"

using WidgetStage = GameStage;

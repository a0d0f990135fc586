// The stage the play scenes' overlays are tested on.
#pragma once

#include "support/GameStage.h"

using OverlayStage = GameStage;

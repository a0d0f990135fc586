/*
 * Defines the font file names that the widget code hands to labels and buttons.
 */
#include "shell/ui/UISettings.h"

const char* const UISettings::FontHNLt = "HelveticaNeueLt.ttf";
const char* const UISettings::FontHNThn = "HelveticaNeueThn.ttf";
const char* const UISettings::FontHNMed = "HelveticaNeueMed.ttf";

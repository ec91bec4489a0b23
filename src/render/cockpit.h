// The targeting marks and the cockpit with its heads-up display.
#pragma once

void draw_targeting_marks();
void draw_cockpit();

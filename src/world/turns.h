// The SPIN, LEAD and ORIG turn commands.
#pragma once

void spin_command();
void lead_command();
void origin_command();
void turn_frame();

// Not built yet: placeholder so that the program links while this module is written.
#include "render/view.h"

TrigTables trig;
ViewState view;
void build_trig_tables() {}
CameraPoint camera_transform(double, double, double) { return CameraPoint{0, 0, 0}; }
bool project_point(double, double, double) { return false; }
void reset_view_state() { view = ViewState{}; view.near_distance = 1.0; }

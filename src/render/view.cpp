// Trig tables, the viewer's state and the perspective transform shared by the
// whole renderer.
#include "render/view.h"

#include <cmath>

TrigTables trig;
ViewState view;

// The value of pi the angle tables are built with. Pictures and saved
// situations depend on the tables' exact float values, so this constant (and
// not full precision) is kept: cos[90] comes out near -2.05e-10, not 0.
static constexpr double kTablePi = 3.141592654;

void build_trig_tables() {
    const double degree = kTablePi / 180.0;

    // The angle is summed degree by degree, as the tables have always been
    // built; multiplying i by the step would round differently.
    double a = 0.0;
    for (int i = 0; i < 720; ++i) {
        trig.sin[i] = static_cast<float>(std::sin(a));
        trig.cos[i] = static_cast<float>(std::cos(a));
        a += degree;
    }
    for (int bank = 0; bank < 2; ++bank) {
        const double fx = kFocalX[bank];
        const double fy = kFocalY[bank];
        a = 0.0;
        for (int i = 0; i <= 360; ++i) {
            const int k = i + 361 * bank;
            trig.sin_fx[k] = static_cast<float>(std::sin(a) * fx);
            trig.cos_fx[k] = static_cast<float>(std::cos(a) * fx);
            trig.sin_fy[k] = static_cast<float>(std::sin(a) * fy);
            trig.cos_fy[k] = static_cast<float>(std::cos(a) * fy);
            a += degree;
        }
    }
}

// Angles are kept in 0..359 (360 once, after the title screen) by whoever
// changes them; a value outside 0..360 is brought back into a full turn so
// that it can never index past the tables.
static int angle_index(int16_t angle) {
    int a = angle;
    if (a < 0 || a > 360) {
        a %= 360;
        if (a < 0) {
            a += 360;
        }
    }
    return a;
}

static int bank_base() {
    return view.focal_bank == 1 ? 361 : 0;
}

CameraBasis camera_basis() {
    const int w = angle_index(view.yaw);
    const int p = angle_index(view.pitch);
    const int b = bank_base();
    CameraBasis basis;
    basis.x = view.x;
    basis.y = view.y;
    basis.z = view.z;
    basis.cos_yaw = static_cast<double>(trig.cos[w]);
    basis.sin_yaw = static_cast<double>(trig.sin[w]);
    basis.cos_pitch = static_cast<double>(trig.cos[p]);
    basis.sin_pitch = static_cast<double>(trig.sin[p]);
    basis.cos_yaw_fx = static_cast<double>(trig.cos_fx[w + b]);
    basis.sin_yaw_fx = static_cast<double>(trig.sin_fx[w + b]);
    basis.cos_pitch_fy = static_cast<double>(trig.cos_fy[p + b]);
    basis.sin_pitch_fy = static_cast<double>(trig.sin_fy[p + b]);
    return basis;
}

CameraPoint camera_transform(double px, double py, double pz) {
    return camera_apply(camera_basis(), px, py, pz);
}

bool project_point(double x, double y, double z) {
    const CameraPoint c = camera_transform(x, y, z);
    // Written as "not in front" so that a NaN depth is rejected too.
    if (!(c.depth >= view.near_distance)) {
        return false;
    }
    // The range tests are made on the whole quotient, never on a narrowed
    // copy of it, so a far-off point cannot wrap into the window. Its part
    // toward zero lies in -C..C exactly when the quotient lies strictly
    // between -C - 1 and C + 1; the conversions below truncate.
    const double row = c.sy / c.depth;
    if (!(row > -kClipY - 1 && row < kClipY + 1)) {
        return false;
    }
    const double column = c.sx / c.depth;
    if (!(column > -kClipX - 1 && column < kClipX + 1)) {
        return false;
    }
    view.projected_x = static_cast<int16_t>(static_cast<int>(column) + kCentreX);
    view.projected_y = static_cast<int16_t>(static_cast<int>(row) + kCentreY);
    return true;
}

void reset_view_state() {
    view = ViewState{};
    view.near_distance = 1.0;
}

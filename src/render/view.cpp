// Trig tables, the camera and the perspective transform shared by the whole
// renderer.
#include "render/view.h"

#include "base/rounded_math.h"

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
        trig.sin[i] = static_cast<float>(rounded_sin(a));
        trig.cos[i] = static_cast<float>(rounded_cos(a));
        a += degree;
    }
    for (int bank = 0; bank < 2; ++bank) {
        const double fx = kFocalX[bank];
        const double fy = kFocalY[bank];
        a = 0.0;
        for (int i = 0; i <= 360; ++i) {
            const int k = i + 361 * bank;
            trig.sin_fx[k] = static_cast<float>(rounded_sin(a) * fx);
            trig.cos_fx[k] = static_cast<float>(rounded_cos(a) * fx);
            trig.sin_fy[k] = static_cast<float>(rounded_sin(a) * fy);
            trig.cos_fy[k] = static_cast<float>(rounded_cos(a) * fy);
            a += degree;
        }
    }
}

std::optional<ScreenPoint> project_point(double x, double y, double z) {
    const CameraPoint c = camera_transform(x, y, z);
    // Written as "not in front" so that a NaN depth is rejected too.
    if (!(c.depth >= view.near_distance)) {
        return std::nullopt;
    }
    // The range tests are made on the whole quotient, never on a narrowed
    // copy of it, so a far-off point cannot wrap into the window. Its part
    // toward zero lies in -C..C exactly when the quotient lies strictly
    // between -C - 1 and C + 1; the conversions below truncate.
    const double row = c.sy / c.depth;
    if (!(row > -kClipY - 1 && row < kClipY + 1)) {
        return std::nullopt;
    }
    const double column = c.sx / c.depth;
    if (!(column > -kClipX - 1 && column < kClipX + 1)) {
        return std::nullopt;
    }
    ScreenPoint s;
    s.column = static_cast<int16_t>(static_cast<int>(column) + kCentreX);
    s.row = static_cast<int16_t>(static_cast<int>(row) + kCentreY);
    return s;
}

// camera_basis(0, 0, 0, 0, 0, 0) once the tables are built, written out so
// that a reset before the first build starts from the same camera.
static CameraBasis camera_at_origin() {
    CameraBasis b{};
    b.cos_yaw = 1.0;
    b.cos_pitch = 1.0;
    b.cos_yaw_fx = kFocalX[0];
    b.cos_pitch_fy = kFocalY[0];
    return b;
}

void reset_view_state() {
    view = ViewState{};
    view.camera = camera_at_origin();
    view.near_distance = 1.0;
}

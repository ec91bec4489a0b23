// Trig tables, the camera and the perspective transform.
#pragma once

#include <cstdint>
#include <optional>

struct TrigTables {
    float sin[720];
    float cos[720];
    // Two banks of 361 entries: bank 0 (i = 0..360) focal 200 / 150, bank 1
    // (i = 361..721) focal 318 / 198.
    float sin_fx[722];
    float cos_fx[722];
    float sin_fy[722];
    float cos_fy[722];
};
extern TrigTables trig;

// Focal lengths in screen pixels, bank 0 and bank 1.
constexpr int16_t kFocalX[2] = {200, 318};
constexpr int16_t kFocalY[2] = {150, 198};

// What the camera transform takes from a camera: its position and the table
// values for its yaw, pitch and focal bank. Made by camera_basis once for a
// frame, a definition or a cockpit part, and read by every point and segment
// drawn after it; camera_apply(b, p) is the camera space of p.
struct CameraBasis {
    double x, y, z;
    double cos_yaw, sin_yaw, cos_pitch, sin_pitch;
    double cos_yaw_fx, sin_yaw_fx, cos_pitch_fy, sin_pitch_fy;
    int focal_bank; // 0 flight, 1 the magnified cockpit
};

struct ViewState {
    // How the element being drawn is seen: set by its caller for one frame,
    // definition, object or cockpit part, and put back after it. The
    // renderer keeps no pose: whoever draws aims the camera (the world from
    // the viewer's pose, the writers' commands from one of their own).
    CameraBasis camera;
    double near_distance;   // segments nearer than this are cut
    int8_t blast_countdown; // a bomb's shake of what is drawn, 0 when none
    double draw_origin[3];  // local shapes and 3D text are drawn around it
};
extern ViewState view;

constexpr int kCentreX = 160;
constexpr int kCentreY = 100;
constexpr int kClipX = 157;
constexpr int kClipY = 97;
constexpr double kClipEpsilon = 0.01;

// Fills the six tables. Called once at start before any drawing.
void build_trig_tables();

// Camera space of a world point: depth, and the focal-scaled sx, sy (screen
// offset = s / depth).
struct CameraPoint {
    double depth;
    double sx;
    double sy;
};

// An angle outside 0..largest is brought back into a full turn, so that it
// can never index past a table; angles inside are kept as they are.
inline int fold_angle(int16_t angle, int largest) {
    int a = angle;
    if (a < 0 || a > largest) {
        a %= 360;
        if (a < 0) {
            a += 360;
        }
    }
    return a;
}

// Any angle in whole degrees brought into 0..359.
inline int wrap_degrees(int angle) {
    return ((angle % 360) + 360) % 360;
}

// The viewer's angles are kept in 0..359 (360 once, after the title screen)
// by whoever changes them.
inline int view_angle_index(int16_t angle) {
    return fold_angle(angle, 360);
}

// The camera at (x, y, z) looking along yaw and pitch (whole degrees, folded
// as view_angle_index folds them), with the focal lengths of its bank.
inline CameraBasis camera_basis(double x, double y, double z, int16_t pitch, int16_t yaw,
                                int focal_bank) {
    const int w = view_angle_index(yaw);
    const int p = view_angle_index(pitch);
    const int b = focal_bank == 1 ? 361 : 0;
    CameraBasis basis;
    basis.x = x;
    basis.y = y;
    basis.z = z;
    basis.cos_yaw = static_cast<double>(trig.cos[w]);
    basis.sin_yaw = static_cast<double>(trig.sin[w]);
    basis.cos_pitch = static_cast<double>(trig.cos[p]);
    basis.sin_pitch = static_cast<double>(trig.sin[p]);
    basis.cos_yaw_fx = static_cast<double>(trig.cos_fx[w + b]);
    basis.sin_yaw_fx = static_cast<double>(trig.sin_fx[w + b]);
    basis.cos_pitch_fy = static_cast<double>(trig.cos_fy[p + b]);
    basis.sin_pitch_fy = static_cast<double>(trig.sin_fy[p + b]);
    basis.focal_bank = focal_bank;
    return basis;
}

inline CameraPoint camera_apply(const CameraBasis& b, double px, double py, double pz) {
    const double dx = px - b.x;
    const double dy = py - b.y;
    const double dz = pz - b.z;
    const double r = b.cos_yaw * dz - b.sin_yaw * dx;
    CameraPoint c;
    c.depth = b.cos_pitch * r + b.sin_pitch * dy;
    c.sx = b.cos_yaw_fx * dx + b.sin_yaw_fx * dz;
    c.sy = b.cos_pitch_fy * dy - b.sin_pitch_fy * r;
    return c;
}

// Camera space of a world point for view.camera.
inline CameraPoint camera_transform(double px, double py, double pz) {
    return camera_apply(view.camera, px, py, pz);
}

// Where a projected point falls: its column (3..317) and row (3..197).
struct ScreenPoint {
    int16_t column;
    int16_t row;
};

// The screen point of a world point seen by view.camera; none when the point
// lies nearer than the near distance or outside the clip window.
std::optional<ScreenPoint> project_point(double x, double y, double z);

// The camera at the origin looking along +z with the flight focal lengths,
// no near cut beyond 1, no shake, drawing around the origin.
void reset_view_state();

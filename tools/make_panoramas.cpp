// Writes the panorama files of the sample universe into a directory.
//
//     make_panoramas <directory>
//
// A panorama is raw palette indices, rows of 320 bytes, no header. The
// backdrop shows 200 rows starting at row 3 x pitch (plus a column offset
// that repeats every 90 degrees of yaw), so a file of 1280 rows covers every
// view: row 100 + 3p is the centre of the screen at pitch p. Pitch grows
// downward: rows 100..640 lie below the horizon, rows 640..1180 above it,
// and the picture is made to repeat every 320 columns.
//
// Values stay mostly in the glow ramp 0..31, so the pictures look like the
// rest of the scene: black through blue to white.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kRows = 1280;
constexpr double kPi = 3.14159265358979323846;

// A small deterministic generator, independent of the program's own.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    double unit() {
        return static_cast<double>(next() & 0xFFFFFF) / 16777216.0;
    }
};

// Elevation of a row in degrees: positive below the horizon.
double row_angle(int row) {
    return (row - 100) / 3.0;
}

// Smooth value noise that repeats every 320 columns.
struct Noise {
    static constexpr int kCells = 16; // cells across the width
    static constexpr int kRowsPerCell = 20;
    std::vector<double> grid;
    int grid_rows;
    explicit Noise(uint32_t seed) {
        Lcg g{seed};
        grid_rows = kRows / kRowsPerCell + 2;
        grid.resize(static_cast<size_t>(kCells * grid_rows));
        for (double& v : grid) {
            v = g.unit();
        }
    }
    double at(int column, int row) const {
        double gx = column * kCells / static_cast<double>(kWidth);
        double gy = row / static_cast<double>(kRowsPerCell);
        int x0 = static_cast<int>(gx);
        int y0 = static_cast<int>(gy);
        double fx = gx - x0;
        double fy = gy - y0;
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        auto cell = [&](int x, int y) {
            return grid[static_cast<size_t>((y % grid_rows) * kCells + (x % kCells))];
        };
        double a = cell(x0, y0) + (cell(x0 + 1, y0) - cell(x0, y0)) * fx;
        double b = cell(x0, y0 + 1) + (cell(x0 + 1, y0 + 1) - cell(x0, y0 + 1)) * fx;
        return a + (b - a) * fy;
    }
};

uint8_t clamp_level(double v) {
    if (v < 0) {
        return 0;
    }
    if (v > 40) {
        return 40;
    }
    return static_cast<uint8_t>(v);
}

void add_stars(std::vector<uint8_t>& image, uint32_t seed, int count, bool sky_only) {
    Lcg g{seed};
    for (int i = 0; i < count; ++i) {
        int column = static_cast<int>(g.next() % kWidth);
        int row = static_cast<int>(g.next() % kRows);
        double a = row_angle(row);
        if (sky_only && std::sin(a * kPi / 180.0) > -0.02) {
            continue;
        }
        int bright = 8 + static_cast<int>(g.next() % 24);
        size_t at = static_cast<size_t>(row) * kWidth + static_cast<size_t>(column);
        image[at] = clamp_level(image[at] + bright);
        if (bright > 26) {
            // A few larger stars with a small halo.
            for (int d : {-1, 1}) {
                size_t side = static_cast<size_t>(row) * kWidth +
                              static_cast<size_t>((column + d + kWidth) % kWidth);
                image[side] = clamp_level(image[side] + bright / 3);
                if (row + d >= 0 && row + d < kRows) {
                    size_t up = static_cast<size_t>(row + d) * kWidth + static_cast<size_t>(column);
                    image[up] = clamp_level(image[up] + bright / 3);
                }
            }
        }
    }
}

// Deep space: stars in every direction.
std::vector<uint8_t> starfield() {
    std::vector<uint8_t> image(static_cast<size_t>(kWidth) * kRows, 0);
    add_stars(image, 1234567u, 5200, false);
    return image;
}

// A blue nebula drifting across the sky, with stars shining through.
std::vector<uint8_t> nebula() {
    std::vector<uint8_t> image(static_cast<size_t>(kWidth) * kRows, 0);
    Noise coarse(99u);
    Noise fine(4242u);
    for (int row = 0; row < kRows; ++row) {
        double band = std::cos(row_angle(row) * 2.0 * kPi / 180.0); // bright near 0 and 180
        for (int column = 0; column < kWidth; ++column) {
            double n = coarse.at(column, row) * 0.7 + fine.at((column * 3) % kWidth, row * 3) * 0.3;
            double v = (n - 0.4) * 20.0 * (0.55 + 0.45 * band);
            image[static_cast<size_t>(row) * kWidth + static_cast<size_t>(column)] = clamp_level(v);
        }
    }
    add_stars(image, 777u, 2600, false);
    return image;
}

// A ground of glowing ridges below a starry sky, with a bright horizon.
std::vector<uint8_t> horizon() {
    std::vector<uint8_t> image(static_cast<size_t>(kWidth) * kRows, 0);
    Noise hills(31337u);
    for (int row = 0; row < kRows; ++row) {
        double a = row_angle(row);
        double down = std::sin(a * kPi / 180.0); // > 0 below the horizon
        for (int column = 0; column < kWidth; ++column) {
            double ridge = (hills.at(column, 0) - 0.5) * 0.12; // the skyline wobbles
            double v = 0;
            if (down > ridge) {
                // Ground: dark fields seen in perspective, their edges
                // crowding toward the horizon.
                double depth = (down - ridge) / (1.0 - ridge);
                double distance = 6.0 / (depth + 0.02);
                bool edge = depth < 0.9 && distance - std::floor(distance) < 0.12 * (1.2 - depth);
                v = 3 + (edge ? 9 : 0) + hills.at(column, row) * 4;
                if (depth < 0.03) {
                    v = 30 - depth * 500; // the glowing rim
                }
            } else {
                // Sky: a soft glow above the horizon.
                double height = ridge - down;
                v = 14 * std::exp(-height * 12);
            }
            image[static_cast<size_t>(row) * kWidth + static_cast<size_t>(column)] = clamp_level(v);
        }
    }
    add_stars(image, 2468u, 2400, true);
    return image;
}

bool write(const std::string& path, const std::vector<uint8_t>& image) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_panoramas <directory>\n");
        return 2;
    }
    std::string dir = argv[1];
    struct Output {
        const char* name;
        std::vector<uint8_t> (*make)();
    };
    const Output outputs[] = {
        {"STARS.atm", starfield},
        {"NEBULA.atm", nebula},
        {"HORIZON.atm", horizon},
    };
    for (const Output& o : outputs) {
        if (!write(dir + "/" + o.name, o.make())) {
            std::fprintf(stderr, "make_panoramas: cannot write %s/%s\n", dir.c_str(), o.name);
            return 1;
        }
    }
    return 0;
}

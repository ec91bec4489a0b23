// Explosions, bombs and pixel destruction.
#pragma once

// A burst is this many diameters: 10 longitudes times 8 latitudes.
constexpr int kBurstDiameters = 80;
// Frames from a bomb going off to the destruction of the nearest pixel.
constexpr int kBombCountdown = 100;
// A free bomb goes off within this distance of the nearest pixel's centre.
constexpr double kBombRange = 500.0;
// Burst radius of the bomb itself.
constexpr double kBombBurstRadius = 5000.0;

// Diameter n (0..79) of a burst of radius r around the origin: the two ends
// (x1, y1, z1, x2, y2, z2) in ends[6]. Longitude j = 0, 18, ..., 162 is the
// outer loop, latitude i = 36, 54, ..., 162 the inner one.
void burst_diameter(int n, double radius, double ends[6]);

// Draws the burst of 80 diameters around (object_x, object_y, object_z) of
// object k into the current draw target and removes the object, leaving
// selected_model as it was. Returns true when the object was removed (the
// removal is refused during a placement glide); callers scanning the table
// then examine the same index again.
bool explode_object(int k, double radius);

// Once per frame after the cockpit: a free bomb near the nearest pixel (only
// in free flight) starts the countdown; at its end every object on that
// pixel bursts straight onto the screen, one per clock tick, and the pixel
// leaves the universe.
void bomb_frame();

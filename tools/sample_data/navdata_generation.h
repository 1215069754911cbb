#pragma once

// One sector of triangles through the navigation mesh generator into a NavData; shared by
// generate_navdata and write_sample_data.

#include <string>
#include <vector>

namespace sample_data {

struct NavGenerationInput {
    std::string sector;          // a plain file name: the output is "<sector>.NavData"
    std::vector<float> vertices; // x y z each, metres, z up
    std::vector<unsigned> faces; // three vertex indices from 0 each, counter-clockwise from above
    float entityRadius = 0.4f;
    float entityHeight = 2.0f;
    float stepMax = 0.6f;
};

// Generates into `folder`, which then holds "<sector>.NavData", "Generator.DataIndex" and
// "Generator.GenIO". False when the generation fails; `report` gets a line per sector of the saved
// record read back ("sector arena unchanged, cells (-1, -1) to (2, 2)") or the reason it failed.
bool generate_navdata(const NavGenerationInput &input, const std::string &folder, std::string &report);

} // namespace sample_data

// The one matrix product of the Direct3D stand-ins (the device's transforms
// and the D3DX routines): row vectors, so a · b applies a first.
#pragma once

#include <d3d8.h>

namespace kd3d8 {

inline D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

}  // namespace kd3d8

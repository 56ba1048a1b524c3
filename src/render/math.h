// Shared single-precision vector and matrix routines and the one current view
// frustum. The records are layout-compatible with the Direct3D types
// (D3DVECTOR, D3DMATRIX, D3DXPLANE, D3DXQUATERNION), so a pointer to one can be
// handed to a device or D3DX call unchanged.
#pragma once

#include <windows.h>

struct IDirect3DDevice8;

struct Vector3 {
    float x, y, z;
};

// Row-major, row vectors: p' = p * M, translation in _41 _42 _43.
struct Matrix4 {
    float _11, _12, _13, _14;
    float _21, _22, _23, _24;
    float _31, _32, _33, _34;
    float _41, _42, _43, _44;

    float& At(int row, int col) { return (&_11)[row * 4 + col]; }
    float At(int row, int col) const { return (&_11)[row * 4 + col]; }
};

// a*x + b*y + c*z + d = 0; a point is inside when the value is >= 0.
struct Plane {
    float a, b, c, d;
};

struct Quaternion {
    float x, y, z, w;
};

// Six unnormalised planes: right, left, bottom, top, far, near.
struct Frustum {
    Plane planes[6];
};

// Degrees to radians, the single-precision factor used everywhere.
constexpr float kDegToRad = 0.017453292f;

void Vec3Add(const Vector3& a, const Vector3& b, Vector3& out);
void Vec3Subtract(const Vector3& a, const Vector3& b, Vector3& out);
void Vec3Scale(float s, const Vector3& v, Vector3& out);
float Vec3Dot(const Vector3& a, const Vector3& b);
void Vec3Cross(const Vector3& a, const Vector3& b, Vector3& out);
float Vec3LengthSquared(const Vector3& v);
float Vec3Length(const Vector3& v);

// out may be a or b.
void MatrixMultiply(const Matrix4& a, const Matrix4& b, Matrix4& out);
void MatrixIdentity(Matrix4& out);

// View matrix from eye towards at; out is the identity when it fails.
HRESULT BuildLookAtMatrix(const Vector3& eye, const Vector3& at, const Vector3& up, Matrix4& out);

float Determinant3(const Vector3& r1, const Vector3& r2, const Vector3& r3);

// Planes of view * projection as the device holds them now.
Frustum ExtractFrustum(IDirect3DDevice8* device);
// The same from explicit matrices (what ExtractFrustum computes after reading them).
Frustum FrustumFromMatrices(const Matrix4& view, const Matrix4& projection);

// False only when all eight corners lie strictly outside one plane.
bool BoxInFrustum(const Vector3 corners[8], const Frustum& frustum);

// t = 0 gives p3, t = 1 gives p0.
void BezierPoint(float t, const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, Vector3& out);

float SignOf(float x);

float SinF(float x);
float CosF(float x);
float AtanF(float x);
float SqrtF(float x);
float PowF(float x, float y);

// The current view frustum, recomputed once per frame by the scene.
extern Frustum g_viewFrustum;

static_assert(sizeof(Vector3) == 12 && sizeof(Matrix4) == 64 && sizeof(Plane) == 16 && sizeof(Quaternion) == 16,
              "layout-compatible with the Direct3D types");

/*
 * Small vector and matrix helpers in Direct3D's row-vector convention, where a point multiplies a
 * matrix from the left and the translation sits in _41 to _43. The view frustum is built as six
 * planes from the view and projection matrices; g_viewFrustum is the one the model code tests
 * world-space boxes against. The float wrappers narrow the double results of the standard
 * functions.
 */
#include "render/math.h"

#include <d3d8.h>

#include <cmath>

Frustum g_viewFrustum = {};

void Vec3Add(const Vector3& a, const Vector3& b, Vector3& out)
{
    out.x = a.x + b.x;
    out.y = a.y + b.y;
    out.z = a.z + b.z;
}

void Vec3Subtract(const Vector3& a, const Vector3& b, Vector3& out)
{
    out.x = a.x - b.x;
    out.y = a.y - b.y;
    out.z = a.z - b.z;
}

void Vec3Scale(float s, const Vector3& v, Vector3& out)
{
    out.x = s * v.x;
    out.y = s * v.y;
    out.z = s * v.z;
}

float Vec3Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void Vec3Cross(const Vector3& a, const Vector3& b, Vector3& out)
{
    // Every input is read before out is written: out may alias a or b.
    const Vector3 r = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    out = r;
}

float Vec3LengthSquared(const Vector3& v) { return Vec3Dot(v, v); }

float Vec3Length(const Vector3& v) { return SqrtF(Vec3LengthSquared(v)); }

void MatrixIdentity(Matrix4& out) { out = Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

void MatrixMultiply(const Matrix4& a, const Matrix4& b, Matrix4& out)
{
    // Accumulate into a temporary: the model code multiplies in place.
    Matrix4 r = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.At(i, j) += a.At(i, k) * b.At(k, j);
    out = r;
}

HRESULT BuildLookAtMatrix(const Vector3& eye, const Vector3& at, const Vector3& up, Matrix4& out)
{
    MatrixIdentity(out);
    Vector3 view;
    Vec3Subtract(at, eye, view);
    const float len = Vec3Length(view);
    // An eye on the target has no view direction: the call gives E_INVALIDARG with out left as the
    // identity.
    if (len < 1e-6f)
        return E_INVALIDARG;
    Vec3Scale(1.0f / len, view, view);

    // Removes from candidate its part along the unit view direction and returns the length of what
    // is left.
    auto orthogonal = [&view](const Vector3& candidate, Vector3& u) {
        Vector3 along;
        Vec3Scale(Vec3Dot(candidate, view), view, along);
        Vec3Subtract(candidate, along, u);
        return Vec3Length(u);
    };
    Vector3 u;
    float ulen = orthogonal(up, u);
    // An up vector parallel to the view falls back to world y, and that one in turn to world z.
    if (ulen < 1e-6f) {
        ulen = orthogonal(Vector3{0, 1, 0}, u);
        if (ulen < 1e-6f) {
            ulen = orthogonal(Vector3{0, 0, 1}, u);
            if (ulen < 1e-6f)
                return E_INVALIDARG;
        }
    }
    Vec3Scale(1.0f / ulen, u, u);

    Vector3 right;
    // With u and view of unit length and at right angles, their cross is unit too: eye (0,0,-5)
    // looking at the origin with up (0,1,0) gives view (0,0,1), u (0,1,0) and right (1,0,0).
    Vec3Cross(u, view, right);

    out._11 = right.x;
    out._12 = u.x;
    out._13 = view.x;
    out._21 = right.y;
    out._22 = u.y;
    out._23 = view.y;
    out._31 = right.z;
    out._32 = u.z;
    out._33 = view.z;
    // The translation moves the eye to the origin; for the eye above, _43 is
    // -dot((0,0,-5),(0,0,1)) = 5.
    out._41 = -Vec3Dot(eye, right);
    out._42 = -Vec3Dot(eye, u);
    out._43 = -Vec3Dot(eye, view);
    return S_OK;
}

// Determinant of the 3 by 3 matrix whose rows are r1, r2 and r3, equal to dot(r1, cross(r2, r3)).
float Determinant3(const Vector3& r1, const Vector3& r2, const Vector3& r3)
{
    return r1.x * r2.y * r3.z + r1.y * r2.z * r3.x + r1.z * r2.x * r3.y - r1.z * r2.y * r3.x - r2.z * r3.y * r1.x -
           r3.z * r2.x * r1.y;
}

Frustum FrustumFromMatrices(const Matrix4& view, const Matrix4& projection)
{
    Matrix4 m;
    MatrixMultiply(view, projection, m);
    // A world point (x, y, z, 1) times m has clip coordinate j equal to its dot with column j, so
    // each plane below is a sum or difference of columns: c4 - c1 >= 0 means x <= w.
    auto column = [&m](int j) { return Plane{m.At(0, j), m.At(1, j), m.At(2, j), m.At(3, j)}; };
    const Plane c1 = column(0), c2 = column(1), c3 = column(2), c4 = column(3);
    auto add = [](const Plane& p, const Plane& q, float s) {
        return Plane{p.a + s * q.a, p.b + s * q.b, p.c + s * q.c, p.d + s * q.d};
    };
    Frustum f;
    f.planes[0] = add(c4, c1, -1);  // right
    f.planes[1] = add(c4, c1, +1);  // left
    f.planes[2] = add(c4, c2, +1);  // bottom
    f.planes[3] = add(c4, c2, -1);  // top
    f.planes[4] = add(c4, c3, -1);  // far
    f.planes[5] = add(c4, c3, +1);  // near (w + z >= 0)
    return f;
}

Frustum ExtractFrustum(IDirect3DDevice8* device)
{
    Matrix4 view, projection;
    device->GetTransform(D3DTS_VIEW, reinterpret_cast<D3DMATRIX*>(&view));
    device->GetTransform(D3DTS_PROJECTION, reinterpret_cast<D3DMATRIX*>(&projection));
    return FrustumFromMatrices(view, projection);
}

// A box is rejected only when all eight corners lie on the outer side of one plane, so some boxes
// just outside a corner of the frustum are still kept.
bool BoxInFrustum(const Vector3 corners[8], const Frustum& frustum)
{
    for (const Plane& p : frustum.planes) {
        bool inside = false;
        for (int i = 0; i < 8 && !inside; ++i)
            inside = p.a * corners[i].x + p.b * corners[i].y + p.c * corners[i].z + p.d >= 0;
        if (!inside)
            return false;
    }
    return true;
}

// At t = 0 the result is p3 and at t = 1 it is p0; the four weights sum to one for any t.
void BezierPoint(float t, const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, Vector3& out)
{
    const float s = 1.0f - t;
    Vector3 a, b, c, d;
    Vec3Scale(PowF(t, 3.0f), p0, a);
    Vec3Scale(3.0f * PowF(t, 2.0f) * s, p1, b);
    Vec3Scale(3.0f * t * PowF(s, 2.0f), p2, c);
    Vec3Scale(PowF(s, 3.0f), p3, d);
    Vec3Add(a, b, out);
    Vec3Add(out, c, out);
    Vec3Add(out, d, out);
}

float SignOf(float x)
{
    if (x > 0)
        return 1.0f;
    if (x == 0)
        return 0.0f;
    return -1.0f;  // NaN lands here too
}

float SinF(float x) { return static_cast<float>(std::sin(x)); }
float CosF(float x) { return static_cast<float>(std::cos(x)); }
float AtanF(float x) { return static_cast<float>(std::atan(x)); }
float SqrtF(float x) { return static_cast<float>(std::sqrt(x)); }
float PowF(float x, float y) { return static_cast<float>(std::pow(x, y)); }

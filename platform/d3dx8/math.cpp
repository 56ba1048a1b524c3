// Vector, matrix, quaternion and plane routines. Every routine reads all of
// its inputs before it writes its output, so the output may alias an input.
#include "d3dx8.h"

#include "d3d8/matrix.h"

#include <cmath>

namespace {

// Every matrix product in this file, the operators included, goes through this helper; it returns
// a fresh value, so assigning it to an output that is also an input happens only after the product
// is complete.
D3DXMATRIX Product(const D3DXMATRIX& a, const D3DXMATRIX& b) { return kd3d8::Multiply(a, b); }

// Hamilton product a ⊗ b.
D3DXQUATERNION Hamilton(const D3DXQUATERNION& a, const D3DXQUATERNION& b)
{
    // Each argument is one component of a ⊗ b, with w the scalar part. Example: a = (1, 0, 0, 0)
    // and b = (0, 1, 0, 0) give z = a.x · b.y = 1 and every other component 0, so i ⊗ j = k.
    return D3DXQUATERNION(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// Four-dimensional dot product: the squared length when a and b are the same, and the cosine used
// by the slerp when both are unit quaternions.
FLOAT Dot(const D3DXQUATERNION& a, const D3DXQUATERNION& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The look-at matrix from its three unit axes.
D3DXMATRIX AxesToView(const D3DXVECTOR3& x, const D3DXVECTOR3& y, const D3DXVECTOR3& z, const D3DXVECTOR3& eye)
{
    // The axes fill the columns of the upper 3 × 3, so a point's new x is its dot product with x;
    // the bottom row is minus the eye's position along each axis, bringing the eye to the origin.
    // With identity axes and eye (0, 0, −5), that row is (0, 0, 5, 1) and the world origin lands 5
    // units ahead.
    return D3DXMATRIX(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -D3DXVec3Dot(&x, &eye),
                      -D3DXVec3Dot(&y, &eye), -D3DXVec3Dot(&z, &eye), 1);
}

// The 2 × 2 minors of the top two rows (s) and of the bottom two rows (c),
// from which the determinant and the inverse are made.
struct Minors {
    // Both arrays index the column pairs (0,1), (0,2), (0,3), (1,2), (1,3), (2,3) in that order; s
    // uses rows 0 and 1, c rows 2 and 3, and s[i] pairs with c[5 − i], which covers the other two
    // columns.
    FLOAT s[6], c[6];
    explicit Minors(const D3DXMATRIX& m)
    {
        const FLOAT(&a)[4][4] = m.m;
        s[0] = a[0][0] * a[1][1] - a[1][0] * a[0][1];
        s[1] = a[0][0] * a[1][2] - a[1][0] * a[0][2];
        s[2] = a[0][0] * a[1][3] - a[1][0] * a[0][3];
        s[3] = a[0][1] * a[1][2] - a[1][1] * a[0][2];
        s[4] = a[0][1] * a[1][3] - a[1][1] * a[0][3];
        s[5] = a[0][2] * a[1][3] - a[1][2] * a[0][3];
        c[5] = a[2][2] * a[3][3] - a[3][2] * a[2][3];
        c[4] = a[2][1] * a[3][3] - a[3][1] * a[2][3];
        c[3] = a[2][1] * a[3][2] - a[3][1] * a[2][2];
        c[2] = a[2][0] * a[3][3] - a[3][0] * a[2][3];
        c[1] = a[2][0] * a[3][2] - a[3][0] * a[2][2];
        c[0] = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    }
    // Laplace expansion along the top two rows: each top minor times its complementary bottom
    // minor, with alternating signs. For the identity only s[0] and c[5] are 1, giving 1.
    FLOAT Determinant() const
    {
        return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// D3DXMATRIX and D3DXQUATERNION operators

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& b) { return *this = Product(*this, b); }
// The flat loop walks row by row: index i is row i / 4, column i % 4.
D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& b)
{
    for (int i = 0; i < 16; ++i)
        m[i / 4][i % 4] += b.m[i / 4][i % 4];
    return *this;
}
D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& b)
{
    for (int i = 0; i < 16; ++i)
        m[i / 4][i % 4] -= b.m[i / 4][i % 4];
    return *this;
}
D3DXMATRIX& D3DXMATRIX::operator*=(FLOAT s)
{
    for (int i = 0; i < 16; ++i)
        m[i / 4][i % 4] *= s;
    return *this;
}
// Multiplies by 1 / s once instead of dividing sixteen times, so results can differ from exact
// division in the last bit.
D3DXMATRIX& D3DXMATRIX::operator/=(FLOAT s) { return *this *= 1.0f / s; }
D3DXMATRIX D3DXMATRIX::operator-() const { return *this * -1.0f; }
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& b) const { return Product(*this, b); }
// Binary forms copy the left operand and apply the compound operator, so each rule has one
// implementation.
D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& b) const
{
    D3DXMATRIX r(*this);
    return r += b;
}
D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& b) const
{
    D3DXMATRIX r(*this);
    return r -= b;
}
D3DXMATRIX D3DXMATRIX::operator*(FLOAT s) const
{
    D3DXMATRIX r(*this);
    return r *= s;
}
D3DXMATRIX D3DXMATRIX::operator/(FLOAT s) const
{
    D3DXMATRIX r(*this);
    return r /= s;
}
// Stops at the first element that differs; with exact float comparison 0 and −0 are equal and a
// NaN element makes a matrix unequal to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& b) const
{
    for (int i = 0; i < 16; ++i)
        if (m[i / 4][i % 4] != b.m[i / 4][i % 4])
            return false;
    return true;
}

// Goes through D3DXQuaternionMultiply, so q *= r means q's rotation followed by r's.
D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q) { return *this = *this * q; }
D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const
{
    D3DXQUATERNION r;
    D3DXQuaternionMultiply(&r, this, &q);
    return r;
}

// ---------------------------------------------------------------------------
// 3D vectors

FLOAT WINAPI D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3Dot(v, v)); }
FLOAT WINAPI D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }
// All three components are computed before out is assigned, so out may be a or b. Example: (1, 0,
// 0) × (0, 1, 0) = (0, 0, 1).
D3DXVECTOR3* WINAPI D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    *out = D3DXVECTOR3(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    return out;
}
D3DXVECTOR3* WINAPI D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, FLOAT s)
{
    *out = *a + (*b - *a) * s;
    return out;
}
// A zero-length input takes the second branch instead of dividing by zero. Example: (3, 0, 4) has
// length 5 and becomes (0.6, 0, 0.8).
D3DXVECTOR3* WINAPI D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    const FLOAT len = D3DXVec3Length(v);
    *out = len > 0 ? *v / len : D3DXVECTOR3(0, 0, 0);
    return out;
}
D3DXVECTOR4* WINAPI D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    // Setting w to 1 lets the matrix's bottom row add its translation.
    const D3DXVECTOR4 p(v->x, v->y, v->z, 1.0f);
    return D3DXVec4Transform(out, &p, m);
}
D3DXVECTOR3* WINAPI D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 r;
    // For an affine matrix w stays 1 and the divide changes nothing; after a perspective matrix w
    // is the view-space depth and the divide performs the projection.
    D3DXVec3Transform(&r, v, m);
    *out = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    return out;
}
// Skips the bottom row entirely, so translation never moves a direction; scaling and rotation
// still apply.
D3DXVECTOR3* WINAPI D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    *out = D3DXVECTOR3(v->x * m->_11 + v->y * m->_21 + v->z * m->_31, v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                       v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    return out;
}

// ---------------------------------------------------------------------------
// 4D vectors

D3DXVECTOR4* WINAPI D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m)
{
    // Builds the result in a local so out may be the same vector as v.
    D3DXVECTOR4 r;
    r.x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + v->w * m->_41;
    r.y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + v->w * m->_42;
    r.z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + v->w * m->_43;
    r.w = v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + v->w * m->_44;
    *out = r;
    return out;
}

// ---------------------------------------------------------------------------
// Matrices

FLOAT WINAPI D3DXMatrixDeterminant(const D3DXMATRIX* m) { return Minors(*m).Determinant(); }

// The product is formed in full before the assignment, so out may be a or b.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    *out = Product(*a, *b);
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    // Transposed into a local copy first; writing into out directly would overwrite elements still
    // to be read when out is m.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

// Computes the adjugate from the shared minors and scales it by 1 / det; the determinant is
// reported through the optional pointer before the singularity test, so callers see it even when
// null is returned.
D3DXMATRIX* WINAPI D3DXMatrixInverse(D3DXMATRIX* out, FLOAT* determinant, const D3DXMATRIX* m)
{
    const FLOAT(&a)[4][4] = m->m;
    const Minors minors(*m);
    const auto& [s0, s1, s2, s3, s4, s5] = minors.s;
    const auto& [c0, c1, c2, c3, c4, c5] = minors.c;
    const FLOAT det = minors.Determinant();
    if (determinant)
        *determinant = det;
    // Rejects an exact zero as well as infinite and NaN determinants.
    if (det == 0.0f || !std::isfinite(det))
        return nullptr;
    const FLOAT k = 1.0f / det;
    D3DXMATRIX r;
    // Each entry is a cofactor built from one row of the matrix and the complementary minors.
    // Example: for diag(2, 4, 1, 1), det = 8 and r.m[0][0] = 4 · c5 / 8 = 0.5, giving diag(0.5,
    // 0.25, 1, 1).
    r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k;
    r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k;
    r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k;
    r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k;
    r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k;
    r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k;
    r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k;
    r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k;
    r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k;
    r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k;
    r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k;
    r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k;
    r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k;
    r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k;
    r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k;
    r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k;
    *out = r;
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* out, FLOAT sx, FLOAT sy, FLOAT sz)
{
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

// The offsets sit in the bottom row, which only points (w = 1) pick up: (1, 2, 3) with offset (10,
// 0, 0) becomes (11, 2, 3).
D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* out, FLOAT x, FLOAT y, FLOAT z)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

// At angle π/2, c = 0 and s = 1, so the second row becomes (0, 0, 1) and the y axis maps onto z.
D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* out, FLOAT angle)
{
    const FLOAT c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// The sine signs sit opposite to the other two rotations, so a positive angle takes z towards x:
// at π/2 the third row is (1, 0, 0).
D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* out, FLOAT angle)
{
    const FLOAT c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// At π/2 the first row is (0, 1, 0): the x axis maps onto y.
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* out, FLOAT angle)
{
    const FLOAT c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// t = 1 − cos weights the part of each vector along the axis; the rest of the matrix is cos on the
// diagonal plus the sine cross terms.
D3DXMATRIX* WINAPI D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, FLOAT angle)
{
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    const FLOAT c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *out = D3DXMATRIX(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0, t * v.x * v.y - s * v.z,
                      t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0, t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x,
                      t * v.z * v.z + c, 0, 0, 0, 0, 1);
    return out;
}

// Example: 90° about z is (0, 0, √½, √½); the first row becomes (0, 1, 0, 0), matching
// D3DXMatrixRotationZ(π/2). The identity quaternion (0, 0, 0, 1) gives the identity.
D3DXMATRIX* WINAPI D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q)
{
    const FLOAT x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0, 2 * (x * y - z * w),
                      1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0, 2 * (x * z + y * w), 2 * (y * z - x * w),
                      1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, FLOAT yaw, FLOAT pitch, FLOAT roll)
{
    // With row vectors the leftmost factor acts first, so the product z · x · y applies roll, then
    // pitch, then yaw.
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *out = Product(Product(z, x), y);
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                                      const D3DXVECTOR3* up)
{
    // x = up × z points to the viewer's right and y = z × x completes the frame; y needs no
    // normalising because z and x are perpendicular unit vectors.
    D3DXVECTOR3 z = *at - *eye, x, y;
    D3DXVec3Normalize(&z, &z);
    D3DXVec3Cross(&x, up, &z);
    D3DXVec3Normalize(&x, &x);
    D3DXVec3Cross(&y, &z, &x);
    *out = AxesToView(x, y, z, *eye);
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf)
{
    // ys is the cotangent of half the field of view; the third column sends view depth zn to zn ·
    // zf / (zf − zn) − zn · zf / (zf − zn) = 0, and the 1 in _34 copies view z into w for the
    // divide.
    const FLOAT ys = 1.0f / std::tan(fovy / 2), xs = ys / aspect;
    *out = D3DXMATRIX(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
    return out;
}

// Example: w = 800 puts x = 400 at 2 / 800 · 400 = 1; the z column gives (z − zn) / (zf − zn).
D3DXMATRIX* WINAPI D3DXMatrixOrthoLH(D3DXMATRIX* out, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf)
{
    *out = D3DXMATRIX(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

// ---------------------------------------------------------------------------
// Quaternions

FLOAT WINAPI D3DXQuaternionLength(const D3DXQUATERNION* q) { return std::sqrt(Dot(*q, *q)); }
// Passes the operands to Hamilton in reverse so that a is applied first and b second, matching the
// matrix convention where a · b applies a first.
D3DXQUATERNION* WINAPI D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b)
{
    *out = Hamilton(*b, *a);
    return out;
}

D3DXQUATERNION* WINAPI D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m)
{
    // The trace branch is taken when it is positive; otherwise the largest diagonal element picks
    // which component to solve first, keeping s away from zero. Example: the identity has trace 3,
    // s = 4 and gives (0, 0, 0, 1); diag(1, −1, −1), a half turn about x, takes the second branch
    // with s = 4 and gives (1, 0, 0, 0).
    const FLOAT trace = m->_11 + m->_22 + m->_33;
    D3DXQUATERNION q;
    if (trace > 0) {
        const FLOAT s = std::sqrt(trace + 1.0f) * 2;
        q = D3DXQUATERNION((m->_23 - m->_32) / s, (m->_31 - m->_13) / s, (m->_12 - m->_21) / s, 0.25f * s);
    } else if (m->_11 >= m->_22 && m->_11 >= m->_33) {
        const FLOAT s = std::sqrt(1.0f + m->_11 - m->_22 - m->_33) * 2;
        q = D3DXQUATERNION(0.25f * s, (m->_12 + m->_21) / s, (m->_13 + m->_31) / s, (m->_23 - m->_32) / s);
    } else if (m->_22 >= m->_33) {
        const FLOAT s = std::sqrt(1.0f + m->_22 - m->_11 - m->_33) * 2;
        q = D3DXQUATERNION((m->_12 + m->_21) / s, 0.25f * s, (m->_23 + m->_32) / s, (m->_31 - m->_13) / s);
    } else {
        const FLOAT s = std::sqrt(1.0f + m->_33 - m->_11 - m->_22) * 2;
        q = D3DXQUATERNION((m->_13 + m->_31) / s, (m->_23 + m->_32) / s, 0.25f * s, (m->_12 - m->_21) / s);
    }
    *out = q;
    return out;
}

// Example: axis (0, 0, 2) and angle π normalise to (0, 0, 1), with sin(π/2) = 1 and cos(π/2) = 0,
// giving (0, 0, 1, 0).
D3DXQUATERNION* WINAPI D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, FLOAT angle)
{
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    const FLOAT s = std::sin(angle / 2);
    *out = D3DXQUATERNION(v.x * s, v.y * s, v.z * s, std::cos(angle / 2));
    return out;
}

D3DXQUATERNION* WINAPI D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, FLOAT yaw, FLOAT pitch, FLOAT roll)
{
    // Each single-axis quaternion uses half its angle, as in D3DXQuaternionRotationAxis.
    const D3DXQUATERNION z(0, 0, std::sin(roll / 2), std::cos(roll / 2));
    const D3DXQUATERNION x(std::sin(pitch / 2), 0, 0, std::cos(pitch / 2));
    const D3DXQUATERNION y(0, std::sin(yaw / 2), 0, std::cos(yaw / 2));
    // Roll first, then pitch, then yaw, as the matrix form.
    *out = Hamilton(y, Hamilton(x, z));
    return out;
}

D3DXQUATERNION* WINAPI D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b,
                                           FLOAT t)
{
    // q and −q are the same rotation; flipping b when the dot product is negative makes the
    // interpolation take the shorter arc.
    FLOAT cosine = Dot(*a, *b);
    D3DXQUATERNION end = *b;
    if (cosine < 0) {
        cosine = -cosine;
        end = -end;
    }
    // These linear weights stay in force when the rotations are nearly equal, and the result is
    // then not renormalised.
    FLOAT wa = 1.0f - t, wb = t;
    // Nearly equal rotations: sin θ is too small to divide by, and the
    // straight line is as good as the arc.
    if (cosine < 0.9999f) {
        // theta is the 4D angle between a and the chosen end. Example: a = (0, 0, 0, 1), b = (0,
        // 0, 1, 0), t = 0.5 gives theta = π/2, both weights sin(π/4) ≈ 0.707, and (0, 0, 0.707,
        // 0.707), a quarter turn about z.
        const FLOAT theta = std::acos(cosine), s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    *out = *a * wa + end * wb;
    return out;
}

// ---------------------------------------------------------------------------
// Planes

FLOAT WINAPI D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v)
{
    // Equals the signed distance from the plane when the plane is normalised: positive on the side
    // the normal points to.
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}
D3DXPLANE* WINAPI D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p)
{
    const FLOAT len = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    *out = len > 0 ? D3DXPLANE(p->a / len, p->b / len, p->c / len, p->d / len) : D3DXPLANE(0, 0, 0, 0);
    return out;
}
D3DXPLANE* WINAPI D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                                      const D3DXVECTOR3* v3)
{
    // d = −n · v1 puts v1 on the plane. Example: v1 at the origin, v2 = (1, 0, 0), v3 = (0, 1, 0)
    // give normal (0, 0, 1) and plane (0, 0, 1, 0); collinear points give a zero normal and the
    // all-zero plane.
    const D3DXVECTOR3 e1 = *v2 - *v1, e2 = *v3 - *v1;
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    *out = D3DXPLANE(n.x, n.y, n.z, -D3DXVec3Dot(v1, &n));
    return out;
}
D3DXVECTOR3* WINAPI D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* v1,
                                           const D3DXVECTOR3* v2)
{
    // The line is unbounded: t is not limited to [0, 1], so points beyond v1 and v2 are returned
    // too, and only an exactly zero denominator counts as parallel. Example: plane (0, 0, 1, 0)
    // with v1 = (0, 0, 2), v2 = (0, 0, −2) gives denom −4, t = 0.5 and the point (0, 0, 0).
    const D3DXVECTOR3 dir = *v2 - *v1;
    const FLOAT denom = p->a * dir.x + p->b * dir.y + p->c * dir.z;
    if (denom == 0.0f)
        return nullptr;
    const FLOAT t = -D3DXPlaneDotCoord(p, v1) / denom;
    *out = *v1 + dir * t;
    return out;
}

// D3DX vector, matrix, quaternion, plane and colour types and routines.
//
// The types are layout-compatible with the Direct3D records (D3DXVECTOR3 and
// D3DXMATRIX derive from D3DVECTOR and D3DMATRIX), so a pointer to one can be
// handed to a device call unchanged. Row-vector convention throughout: a point
// transforms as p' = p · M, translation lives in _41 _42 _43, and M = A · B
// applies A first. Every routine returns its output pointer and lets the
// output be one of its inputs.
#ifndef KESTRUNE_D3DX8MATH_H
#define KESTRUNE_D3DX8MATH_H

#include <d3d8.h>

// The angle constants are single-precision floats; the second is the reciprocal of the first to
// the same number of digits.
#define D3DX_PI ((FLOAT)3.141592654f)
#define D3DX_1BYPI ((FLOAT)0.318309886f)
// Both macros parenthesise their argument and multiply by a float ratio, so an integer argument
// still yields a FLOAT: D3DXToRadian(180) gives D3DX_PI and D3DXToRadian(90) about 1.5707964.
#define D3DXToRadian(degree) ((degree) * (D3DX_PI / 180.0f))
#define D3DXToDegree(radian) ((radian) * (180.0f / D3DX_PI))

// ---------------------------------------------------------------------------
// Types

struct D3DXVECTOR2 {
    // The two components sit next to each other, which the FLOAT* conversions below rely on to
    // present the vector as a two-element array.
    FLOAT x, y;

    // The defaulted constructor leaves x and y uninitialised for a local declared without braces;
    // write D3DXVECTOR2() or D3DXVECTOR2{} to get zeros.
    D3DXVECTOR2() = default;
    D3DXVECTOR2(FLOAT fx, FLOAT fy) : x(fx), y(fy) {}
    // Reads f[0] and f[1], so the pointer must reach at least two floats; explicit so that a stray
    // pointer never turns into a vector silently.
    explicit D3DXVECTOR2(const FLOAT* f) : x(f[0]), y(f[1]) {}
    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }

    // The compound operators change the vector in place and return it, so calls can be chained.
    D3DXVECTOR2& operator+=(const D3DXVECTOR2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    D3DXVECTOR2& operator-=(const D3DXVECTOR2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    D3DXVECTOR2& operator*=(FLOAT s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    // Divides each component by s directly, unlike D3DXMATRIX, whose division multiplies by 1 / s.
    D3DXVECTOR2& operator/=(FLOAT s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    D3DXVECTOR2 operator+() const { return *this; }
    D3DXVECTOR2 operator-() const { return D3DXVECTOR2(-x, -y); }
    D3DXVECTOR2 operator+(const D3DXVECTOR2& v) const { return D3DXVECTOR2(x + v.x, y + v.y); }
    D3DXVECTOR2 operator-(const D3DXVECTOR2& v) const { return D3DXVECTOR2(x - v.x, y - v.y); }
    D3DXVECTOR2 operator*(FLOAT s) const { return D3DXVECTOR2(x * s, y * s); }
    D3DXVECTOR2 operator/(FLOAT s) const { return D3DXVECTOR2(x / s, y / s); }
    // Lets the scale factor stand on the left, as in 2 * v, by forwarding to the member form.
    friend D3DXVECTOR2 operator*(FLOAT s, const D3DXVECTOR2& v) { return v * s; }
    // Equality is exact, component by component, with no tolerance: values that differ only by
    // rounding compare unequal.
    bool operator==(const D3DXVECTOR2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const D3DXVECTOR2& v) const { return !(*this == v); }
};
typedef D3DXVECTOR2* LPD3DXVECTOR2;

// Adds no data to D3DVECTOR, so its x, y and z are the device record's own and a D3DXVECTOR3* can
// be passed where a D3DVECTOR* is wanted.
struct D3DXVECTOR3 : public D3DVECTOR {
    D3DXVECTOR3() = default;
    D3DXVECTOR3(FLOAT fx, FLOAT fy, FLOAT fz)
    {
        x = fx;
        y = fy;
        z = fz;
    }
    // Not explicit, so a D3DVECTOR from the device converts to a D3DXVECTOR3 wherever one is
    // expected, copying the three components.
    D3DXVECTOR3(const D3DVECTOR& v)
    {
        x = v.x;
        y = v.y;
        z = v.z;
    }
    // Needs at least three floats behind f; explicit for the same reason as the two-component
    // form.
    explicit D3DXVECTOR3(const FLOAT* f)
    {
        x = f[0];
        y = f[1];
        z = f[2];
    }
    // Returns the address of the inherited x, relying on D3DVECTOR storing x, y and z in that
    // order with no gaps.
    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }

    D3DXVECTOR3& operator+=(const D3DXVECTOR3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    D3DXVECTOR3& operator-=(const D3DXVECTOR3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    D3DXVECTOR3& operator*=(FLOAT s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    D3DXVECTOR3& operator/=(FLOAT s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    D3DXVECTOR3 operator+() const { return *this; }
    D3DXVECTOR3 operator-() const { return D3DXVECTOR3(-x, -y, -z); }
    D3DXVECTOR3 operator+(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x + v.x, y + v.y, z + v.z); }
    D3DXVECTOR3 operator-(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x - v.x, y - v.y, z - v.z); }
    D3DXVECTOR3 operator*(FLOAT s) const { return D3DXVECTOR3(x * s, y * s, z * s); }
    D3DXVECTOR3 operator/(FLOAT s) const { return D3DXVECTOR3(x / s, y / s, z / s); }
    friend D3DXVECTOR3 operator*(FLOAT s, const D3DXVECTOR3& v) { return v * s; }
    bool operator==(const D3DXVECTOR3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const D3DXVECTOR3& v) const { return !(*this == v); }
};
typedef D3DXVECTOR3* LPD3DXVECTOR3;

struct D3DXVECTOR4 {
    FLOAT x, y, z, w;

    D3DXVECTOR4() = default;
    D3DXVECTOR4(FLOAT fx, FLOAT fy, FLOAT fz, FLOAT fw) : x(fx), y(fy), z(fz), w(fw) {}
    explicit D3DXVECTOR4(const FLOAT* f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }

    D3DXVECTOR4& operator+=(const D3DXVECTOR4& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    D3DXVECTOR4& operator-=(const D3DXVECTOR4& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    D3DXVECTOR4& operator*=(FLOAT s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    D3DXVECTOR4& operator/=(FLOAT s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    D3DXVECTOR4 operator+() const { return *this; }
    D3DXVECTOR4 operator-() const { return D3DXVECTOR4(-x, -y, -z, -w); }
    D3DXVECTOR4 operator+(const D3DXVECTOR4& v) const { return D3DXVECTOR4(x + v.x, y + v.y, z + v.z, w + v.w); }
    D3DXVECTOR4 operator-(const D3DXVECTOR4& v) const { return D3DXVECTOR4(x - v.x, y - v.y, z - v.z, w - v.w); }
    D3DXVECTOR4 operator*(FLOAT s) const { return D3DXVECTOR4(x * s, y * s, z * s, w * s); }
    D3DXVECTOR4 operator/(FLOAT s) const { return D3DXVECTOR4(x / s, y / s, z / s, w / s); }
    friend D3DXVECTOR4 operator*(FLOAT s, const D3DXVECTOR4& v) { return v * s; }
    bool operator==(const D3DXVECTOR4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const D3DXVECTOR4& v) const { return !(*this == v); }
};
typedef D3DXVECTOR4* LPD3DXVECTOR4;

// Adds no data to D3DMATRIX: m[row][col] and the named elements _11 to _44 are the same sixteen
// floats, row by row, so _41 is m[3][0].
struct D3DXMATRIX : public D3DMATRIX {
    D3DXMATRIX() = default;
    D3DXMATRIX(const D3DMATRIX& m) : D3DMATRIX(m) {}
    // Copies a flat array of sixteen floats row by row: f[i] lands in row i / 4 and column i % 4,
    // so f[6] becomes m[1][2], which is _23.
    explicit D3DXMATRIX(const FLOAT* f)
    {
        for (int i = 0; i < 16; ++i)
            m[i / 4][i % 4] = f[i];
    }
    // The arguments come in row order, the first four forming the top row; the last row carries
    // the translation.
    D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23, FLOAT f24, FLOAT f31,
               FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42, FLOAT f43, FLOAT f44)
    {
        _11 = f11;
        _12 = f12;
        _13 = f13;
        _14 = f14;
        _21 = f21;
        _22 = f22;
        _23 = f23;
        _24 = f24;
        _31 = f31;
        _32 = f32;
        _33 = f33;
        _34 = f34;
        _41 = f41;
        _42 = f42;
        _43 = f43;
        _44 = f44;
    }
    // Zero-based row and column with no range check; (3, 0) addresses _41, the x translation.
    FLOAT& operator()(UINT row, UINT col) { return m[row][col]; }
    FLOAT operator()(UINT row, UINT col) const { return m[row][col]; }
    // Exposes all sixteen floats as one contiguous array starting at _11, in the same row order
    // the FLOAT* constructor reads.
    operator FLOAT*() { return &_11; }
    operator const FLOAT*() const { return &_11; }

    // Defined in math.cpp; a *= b replaces the matrix with this · b, so b's transform is applied
    // after the existing one.
    D3DXMATRIX& operator*=(const D3DXMATRIX& b);
    D3DXMATRIX& operator+=(const D3DXMATRIX& b);
    D3DXMATRIX& operator-=(const D3DXMATRIX& b);
    // Scalar forms act on each of the sixteen elements; the division multiplies by the reciprocal
    // once rather than dividing sixteen times.
    D3DXMATRIX& operator*=(FLOAT s);
    D3DXMATRIX& operator/=(FLOAT s);
    D3DXMATRIX operator+() const { return *this; }
    D3DXMATRIX operator-() const;
    D3DXMATRIX operator*(const D3DXMATRIX& b) const;
    D3DXMATRIX operator+(const D3DXMATRIX& b) const;
    D3DXMATRIX operator-(const D3DXMATRIX& b) const;
    D3DXMATRIX operator*(FLOAT s) const;
    D3DXMATRIX operator/(FLOAT s) const;
    friend D3DXMATRIX operator*(FLOAT s, const D3DXMATRIX& a) { return a * s; }
    // Exact element-by-element comparison, the same rule as the vectors.
    bool operator==(const D3DXMATRIX& b) const;
    bool operator!=(const D3DXMATRIX& b) const { return !(*this == b); }
};
typedef D3DXMATRIX* LPD3DXMATRIX;

// x, y and z hold the vector part and w the scalar part: the axis-angle routine puts sin(angle /
// 2) times the unit axis in x, y, z and cos(angle / 2) in w, so (0, 0, 0, 1) is no rotation.
struct D3DXQUATERNION {
    FLOAT x, y, z, w;

    D3DXQUATERNION() = default;
    D3DXQUATERNION(FLOAT fx, FLOAT fy, FLOAT fz, FLOAT fw) : x(fx), y(fy), z(fz), w(fw) {}
    explicit D3DXQUATERNION(const FLOAT* f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }

    D3DXQUATERNION& operator+=(const D3DXQUATERNION& q)
    {
        x += q.x;
        y += q.y;
        z += q.z;
        w += q.w;
        return *this;
    }
    D3DXQUATERNION& operator-=(const D3DXQUATERNION& q)
    {
        x -= q.x;
        y -= q.y;
        z -= q.z;
        w -= q.w;
        return *this;
    }
    // Defined through D3DXQuaternionMultiply, so q *= r yields the rotation q followed by r; the
    // component-wise + and - do not keep a quaternion at unit length.
    D3DXQUATERNION& operator*=(const D3DXQUATERNION& q);
    D3DXQUATERNION& operator*=(FLOAT s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    D3DXQUATERNION& operator/=(FLOAT s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    D3DXQUATERNION operator+() const { return *this; }
    D3DXQUATERNION operator-() const { return D3DXQUATERNION(-x, -y, -z, -w); }
    D3DXQUATERNION operator+(const D3DXQUATERNION& q) const
    {
        return D3DXQUATERNION(x + q.x, y + q.y, z + q.z, w + q.w);
    }
    D3DXQUATERNION operator-(const D3DXQUATERNION& q) const
    {
        return D3DXQUATERNION(x - q.x, y - q.y, z - q.z, w - q.w);
    }
    D3DXQUATERNION operator*(const D3DXQUATERNION& q) const;
    D3DXQUATERNION operator*(FLOAT s) const { return D3DXQUATERNION(x * s, y * s, z * s, w * s); }
    D3DXQUATERNION operator/(FLOAT s) const { return D3DXQUATERNION(x / s, y / s, z / s, w / s); }
    friend D3DXQUATERNION operator*(FLOAT s, const D3DXQUATERNION& q) { return q * s; }
    bool operator==(const D3DXQUATERNION& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const D3DXQUATERNION& q) const { return !(*this == q); }
};
typedef D3DXQUATERNION* LPD3DXQUATERNION;

// Holds the points where a·x + b·y + c·z + d = 0, with (a, b, c) the normal; only unary operators
// are given, and other arithmetic goes through the D3DXPlane routines.
struct D3DXPLANE {
    FLOAT a, b, c, d;

    D3DXPLANE() = default;
    D3DXPLANE(FLOAT fa, FLOAT fb, FLOAT fc, FLOAT fd) : a(fa), b(fb), c(fc), d(fd) {}
    explicit D3DXPLANE(const FLOAT* f) : a(f[0]), b(f[1]), c(f[2]), d(f[3]) {}
    operator FLOAT*() { return &a; }
    operator const FLOAT*() const { return &a; }
    D3DXPLANE operator+() const { return *this; }
    // Negating all four coefficients keeps the same set of points but turns the normal around,
    // which swaps the positive and negative sides.
    D3DXPLANE operator-() const { return D3DXPLANE(-a, -b, -c, -d); }
    bool operator==(const D3DXPLANE& p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
    bool operator!=(const D3DXPLANE& p) const { return !(*this == p); }
};
typedef D3DXPLANE* LPD3DXPLANE;

// Channels are stored as r, g, b, a floats, the same order and layout as D3DCOLORVALUE; nothing
// clamps them to [0, 1] until the colour is packed into a DWORD.
struct D3DXCOLOR {
    FLOAT r, g, b, a;

    D3DXCOLOR() = default;
    // Unpacks an ARGB word: alpha in the top byte, then red, green, blue. For 0x80FF0000, r = 1, g
    // = b = 0 and a = 128 / 255, about 0.502. Not explicit, so a DWORD converts implicitly.
    D3DXCOLOR(DWORD argb)
        : r(FLOAT((argb >> 16) & 0xFF) / 255.0f),
          g(FLOAT((argb >> 8) & 0xFF) / 255.0f),
          b(FLOAT(argb & 0xFF) / 255.0f),
          a(FLOAT(argb >> 24) / 255.0f)
    {}
    D3DXCOLOR(FLOAT fr, FLOAT fg, FLOAT fb, FLOAT fa) : r(fr), g(fg), b(fb), a(fa) {}
    D3DXCOLOR(const D3DCOLORVALUE& c) : r(c.r), g(c.g), b(c.b), a(c.a) {}
    explicit D3DXCOLOR(const FLOAT* f) : r(f[0]), g(f[1]), b(f[2]), a(f[3]) {}
    // Packs back to ARGB: each channel is clamped to [0, 1], scaled to 255 and rounded to nearest
    // by adding 0.5 before truncation, so 0.5 gives 0x80, 1.2 gives 0xFF and -0.1 gives 0.
    operator DWORD() const
    {
        auto byte = [](FLOAT v) -> DWORD { return v >= 1.0f ? 0xFF : v <= 0.0f ? 0 : DWORD(v * 255.0f + 0.5f); };
        return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
    }
    operator FLOAT*() { return &r; }
    operator const FLOAT*() const { return &r; }
    // The reinterpreting casts rely on the four floats matching D3DCOLORVALUE member for member,
    // so the colour can be handed to a device call by reference.
    operator D3DCOLORVALUE&() { return *reinterpret_cast<D3DCOLORVALUE*>(&r); }
    operator const D3DCOLORVALUE&() const { return *reinterpret_cast<const D3DCOLORVALUE*>(&r); }
    // Sums, differences and scaled colours may leave [0, 1]; they are clamped only when converted
    // to DWORD.
    D3DXCOLOR operator+(const D3DXCOLOR& c) const { return D3DXCOLOR(r + c.r, g + c.g, b + c.b, a + c.a); }
    D3DXCOLOR operator-(const D3DXCOLOR& c) const { return D3DXCOLOR(r - c.r, g - c.g, b - c.b, a - c.a); }
    D3DXCOLOR operator*(FLOAT s) const { return D3DXCOLOR(r * s, g * s, b * s, a * s); }
    friend D3DXCOLOR operator*(FLOAT s, const D3DXCOLOR& c) { return c * s; }
    bool operator==(const D3DXCOLOR& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const D3DXCOLOR& c) const { return !(*this == c); }
};
typedef D3DXCOLOR* LPD3DXCOLOR;

// ---------------------------------------------------------------------------
// 3D vectors
FLOAT WINAPI D3DXVec3Length(const D3DXVECTOR3* v);
FLOAT WINAPI D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* WINAPI D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
// Computes a + (b − a) · s: s = 0 gives a, s = 1 gives b, and other values extrapolate along the
// same line.
D3DXVECTOR3* WINAPI D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, FLOAT s);
// A zero vector normalises to zero.
D3DXVECTOR3* WINAPI D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);
// (x, y, z, 1) · M, all four components.
D3DXVECTOR4* WINAPI D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// (x, y, z, 1) · M divided by the resulting w.
D3DXVECTOR3* WINAPI D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// (x, y, z, 0) · M: the upper 3×3 only.
D3DXVECTOR3* WINAPI D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);

// 4D vectors
D3DXVECTOR4* WINAPI D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m);

// Matrices
FLOAT WINAPI D3DXMatrixDeterminant(const D3DXMATRIX* m);
// out = a · b; with row vectors, a transformed point sees a first and b second.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
D3DXMATRIX* WINAPI D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);
// Null when the matrix is singular (out is then left as it was).
D3DXMATRIX* WINAPI D3DXMatrixInverse(D3DXMATRIX* out, FLOAT* determinant, const D3DXMATRIX* m);
// Scaling, translation and the single-axis rotations each build a whole matrix, overwriting every
// element of out.
D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* out, FLOAT sx, FLOAT sy, FLOAT sz);
D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* out, FLOAT x, FLOAT y, FLOAT z);
// Angles are in radians. For positive angles RotationX turns the y axis towards z, RotationY the z
// axis towards x and RotationZ the x axis towards y.
D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* out, FLOAT angle);
D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* out, FLOAT angle);
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* out, FLOAT angle);
// The axis is normalised first, so its length does not matter; a zero axis leaves only cos(angle)
// on the upper three diagonal elements.
D3DXMATRIX* WINAPI D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, FLOAT angle);
// Uses the quaternion as given without normalising it; only unit quaternions give a pure rotation.
D3DXMATRIX* WINAPI D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q);
// Roll about z first, then pitch about x, then yaw about y.
D3DXMATRIX* WINAPI D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, FLOAT yaw, FLOAT pitch, FLOAT roll);
// Builds the view matrix with z pointing from eye to at, x = up × z and y = z × x; if up is
// parallel to the viewing direction, or eye equals at, the axes collapse to zero.
D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                                      const D3DXVECTOR3* up);
// fovy is the vertical field of view in radians and aspect is width over height; after the divide
// by w, depth zn maps to 0 and zf to 1.
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf);
// Maps x in [−w/2, w/2] and y in [−h/2, h/2] to [−1, 1], and z from zn through zf to 0 through 1,
// leaving w at 1.
D3DXMATRIX* WINAPI D3DXMatrixOrthoLH(D3DXMATRIX* out, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf);

// Quaternions
FLOAT WINAPI D3DXQuaternionLength(const D3DXQUATERNION* q);
// a · b is the rotation a followed by the rotation b.
D3DXQUATERNION* WINAPI D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b);
// Reads only the upper 3 × 3 block and expects it to be a pure rotation.
D3DXQUATERNION* WINAPI D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m);
// Normalises the axis, then uses half of the angle, as the quaternion form requires.
D3DXQUATERNION* WINAPI D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, FLOAT angle);
D3DXQUATERNION* WINAPI D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, FLOAT yaw, FLOAT pitch, FLOAT roll);
// From a (t = 0) to b (t = 1) along the shorter arc; t outside [0, 1]
// extrapolates.
D3DXQUATERNION* WINAPI D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b,
                                           FLOAT t);

// Planes
FLOAT WINAPI D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v);
// Divides all four coefficients by the normal's length, so the plane is unchanged but
// D3DXPlaneDotCoord then gives true signed distances; a zero normal yields the all-zero plane.
D3DXPLANE* WINAPI D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p);
// The normal is (v2 − v1) × (v3 − v1), normalised.
D3DXPLANE* WINAPI D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                                      const D3DXVECTOR3* v3);
// Null when the line is parallel to the plane.
D3DXVECTOR3* WINAPI D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* v1,
                                           const D3DXVECTOR3* v2);

#endif

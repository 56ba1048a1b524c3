/*
 * Tests the matrix and vector helpers. Multiply and cross are checked with outputs that alias
 * their inputs. The left-handed look-at is checked with its error result and its fallback up
 * vectors. The tests also cover the reversed parameter of BezierPoint, SignOf on zeros and NaN,
 * and Determinant3. The last test culls boxes against a frustum built from an identity view and a
 * hand-written perspective projection.
 */
#include "render/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Copies the values row by row into the 16 contiguous floats starting at _11, which relies on
// Matrix4 storing them without gaps; callers pass all 16.
Matrix4 Rows(std::initializer_list<float> v)
{
    Matrix4 m;
    std::copy(v.begin(), v.end(), &m._11);
    return m;
}

// Compares the 16 floats one by one within eps and names the element that fails.
void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, float eps = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR((&a._11)[i], (&b._11)[i], eps) << "element " << i;
}

// Compares bit for bit, so only an exact identity passes, and a -0 anywhere would fail.
bool IsIdentity(const Matrix4& m)
{
    Matrix4 id;
    MatrixIdentity(id);
    return std::memcmp(&m, &id, sizeof m) == 0;
}

TEST(Math, MultiplyInPlaceUsesTheOriginalInput)
{
    const Matrix4 a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const Matrix4 r = Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
    Matrix4 expected;
    MatrixMultiply(a, r, expected);
    // Row 1 of a dotted with column 1 of r gives 0 - 2 + 0 + 20 = 18.
    EXPECT_FLOAT_EQ(expected._11, 1 * 0 + 2 * -1 + 3 * 0 + 4 * 5);

    // Writing into one of the inputs must give the same result as a separate output, so
    // MatrixMultiply may not overwrite an input before it has read all of it.
    Matrix4 m = a;
    MatrixMultiply(m, r, m);
    ExpectMatrixNear(m, expected);
    Matrix4 n = r;
    MatrixMultiply(a, n, n);
    ExpectMatrixNear(n, expected);
}

TEST(Math, CrossMayAliasItsInputs)
{
    Vector3 a{1, 0, 0};
    const Vector3 b{0, 1, 0};
    Vec3Cross(a, b, a);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.z, 1);
}

TEST(Math, LookAtMapsEyeToOriginAndTargetOntoPositiveZ)
{
    const Vector3 eye{3, 4, -5}, at{1, 2, 3}, up{0, 1, 0};
    Matrix4 m;
    ASSERT_EQ(BuildLookAtMatrix(eye, at, up, m), S_OK);
    // Treats p as a row vector times m, with the translation in the fourth row.
    auto apply = [&m](const Vector3& p) {
        return Vector3{p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
                       p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
    };
    // The eye must land on the origin and the target on +z at its distance from the eye: d = (-2,
    // -2, 8), length √72 ≈ 8.485.
    const Vector3 e = apply(eye), t = apply(at);
    EXPECT_NEAR(e.x, 0, 1e-5);
    EXPECT_NEAR(e.y, 0, 1e-5);
    EXPECT_NEAR(e.z, 0, 1e-5);
    EXPECT_NEAR(t.x, 0, 1e-4);
    EXPECT_NEAR(t.y, 0, 1e-4);
    Vector3 d;
    Vec3Subtract(at, eye, d);
    EXPECT_NEAR(t.z, Vec3Length(d), 1e-4);
    // Left-handed: +x of the world seen from (0,0,-1) looking at the origin stays +x.
    ASSERT_EQ(BuildLookAtMatrix(Vector3{0, 0, -1}, Vector3{0, 0, 0}, up, m), S_OK);
    EXPECT_NEAR(apply(Vector3{1, 0, 0}).x, 1, 1e-6);
}

TEST(Math, LookAtFailuresAndFallbacks)
{
    Matrix4 m;
    // When eye and target coincide the call fails, and m is still set to identity.
    EXPECT_EQ(BuildLookAtMatrix(Vector3{1, 1, 1}, Vector3{1, 1, 1}, Vector3{0, 1, 0}, m), E_INVALIDARG);
    EXPECT_TRUE(IsIdentity(m));

    // Up parallel to the view: falls back to (0, 0, 1).
    ASSERT_EQ(BuildLookAtMatrix(Vector3{0, 0, 0}, Vector3{0, 10, 0}, Vector3{0, 1, 0}, m), S_OK);
    EXPECT_NEAR(m._32, 1, 1e-6);  // u = (0, 0, 1) sits in column 2
    EXPECT_NEAR(m._23, 1, 1e-6);  // view = (0, 1, 0) in column 3

    // A zero up vector takes the first fallback, (0, 1, 0).
    ASSERT_EQ(BuildLookAtMatrix(Vector3{0, 0, 0}, Vector3{0, 0, 5}, Vector3{0, 0, 0}, m), S_OK);
    // With u = (0, 1, 0) in column 2, the _22 element is 1.
    EXPECT_NEAR(m._22, 1, 1e-6);
}

TEST(Math, BezierEndsAreReversed)
{
    const Vector3 p0{1, 2, 3}, p1{4, 5, 6}, p2{7, 8, 9}, p3{10, 11, 12};
    Vector3 out;
    // The parameter runs backwards: t = 0 gives p3 and t = 1 gives p0. At 0.5 the weights are 1,
    // 3, 3, 1 over 8, so y = (2 + 15 + 24 + 11) / 8 = 6.5.
    BezierPoint(0, p0, p1, p2, p3, out);
    EXPECT_FLOAT_EQ(out.x, p3.x);
    BezierPoint(1, p0, p1, p2, p3, out);
    EXPECT_FLOAT_EQ(out.z, p0.z);
    BezierPoint(0.5f, p0, p1, p2, p3, out);
    EXPECT_FLOAT_EQ(out.y, (2 + 3 * 5 + 3 * 8 + 11) / 8.0f);
}

TEST(Math, SignOf)
{
    struct Case {
        float x;
        float sign;
    };
    // Both zeros give 0, and NaN is expected to give -1.
    const Case cases[] = {{2.5f, 1}, {-3, -1}, {0.0f, 0}, {-0.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), -1}};
    for (const Case& c : cases)
        EXPECT_EQ(SignOf(c.x), c.sign) << c.x;
}

TEST(Math, Determinant3)
{
    EXPECT_FLOAT_EQ(Determinant3(Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}), 1);
    // Expanding along the first row gives 2·(3 − 2) − 0 + 1·(1 − 3) = 0.
    EXPECT_FLOAT_EQ(Determinant3(Vector3{2, 0, 1}, Vector3{1, 3, 2}, Vector3{1, 1, 1}), 2 * 1 - 0 + 1 * (1 - 3));
}

// A perspective camera at the origin looking down +z, near 1, far 100.
Frustum TestFrustum()
{
    Matrix4 view;
    MatrixIdentity(view);
    // h = 1 / tan(0.5) gives a view angle of one radian in each direction.
    const float n = 1, f = 100, h = 1.0f / std::tan(0.5f);
    // The third column maps z = n to depth 0 and z = f to depth 1, and w takes the value of z.
    const Matrix4 proj = Rows({h, 0, 0, 0, 0, h, 0, 0, 0, 0, f / (f - n), 1, 0, 0, -n * f / (f - n), 0});
    return FrustumFromMatrices(view, proj);
}

void Box(const Vector3& lo, const Vector3& hi, Vector3 out[8])
{
    // Bits 0, 1 and 2 of i choose hi or lo for x, y and z, so the 8 corners cover every
    // combination.
    for (int i = 0; i < 8; ++i)
        out[i] = Vector3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
}

TEST(Math, BoxInFrustum)
{
    const Frustum f = TestFrustum();
    struct Case {
        Vector3 lo, hi;
        bool visible;
        const char* what;
    };
    // The enclosing box must pass even though none of its corners lies inside the frustum. At z =
    // 12 the half-width is about 12 · tan(0.5) ≈ 6.6, so x from 50 to 60 lies outside.
    const Case cases[] = {
        {{-1, -1, 10}, {1, 1, 12}, true, "in front"},
        {{-1, -1, 150}, {1, 1, 160}, false, "beyond the far plane"},
        {{-1000, -1000, -1000}, {1000, 1000, 1000}, true, "encloses the view volume"},
        {{-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f}, false, "around the eye, inside the near distance"},
        {{-1, -1, -20}, {1, 1, -10}, false, "behind"},
        {{50, -1, 10}, {60, 1, 12}, false, "far to the right"},
    };
    for (const Case& c : cases) {
        Vector3 corners[8];
        Box(c.lo, c.hi, corners);
        EXPECT_EQ(BoxInFrustum(corners, f), c.visible) << c.what;
    }
}

}  // namespace

// D3DX math routines against hand-computed values.
#include "d3dx8.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kEps = 1e-5f;
const float kPi = 3.14159265f;

// Walks the sixteen elements in row-major order, so index i is row i/4 and column i%4; the failure
// message names the element in 1-based form, e.g. i = 13 prints _42.
void ExpectMatrix(const D3DXMATRIX& m, const float (&expected)[16], float eps = kEps)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i / 4][i % 4], expected[i], eps) << "element _" << i / 4 + 1 << i % 4 + 1;
}

void ExpectVec(const D3DXVECTOR3& v, float x, float y, float z, float eps = kEps)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

TEST(Math, TypesMatchTheDirect3DLayouts)
{
    // These checks stop the build rather than fail a test, so a layout mismatch with the Direct3D
    // structures is caught before anything runs.
    static_assert(sizeof(D3DXVECTOR3) == sizeof(D3DVECTOR));
    static_assert(sizeof(D3DXMATRIX) == sizeof(D3DMATRIX));
    static_assert(sizeof(D3DXQUATERNION) == 16 && sizeof(D3DXPLANE) == 16 && sizeof(D3DXVECTOR4) == 16);
    static_assert(sizeof(D3DXCOLOR) == sizeof(D3DCOLORVALUE));
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 1, 2, 3);
    // In row-major storage _41 sits at offset 3·4 + 0 = 12, so a translation of x = 1 must appear
    // there.
    EXPECT_EQ(reinterpret_cast<const float*>(&m)[12], 1.0f);  // _41 is the 13th float
}

// Matrices built by each routine, with their expected elements worked out by hand.
TEST(Math, MatrixBuilders)
{
    D3DXMATRIX m;
    // The expected entries of every 0.5-radian rotation below are built from these two values.
    const float c = std::cos(0.5f), s = std::sin(0.5f);

    struct Case {
        const char* name;
        D3DXMATRIX value;
        float expected[16];
    };
    D3DXMATRIX rx, ry, rz, sc, tr, ax, ypr, lookAt, persp, ortho;
    D3DXMatrixRotationX(&rx, 0.5f);
    D3DXMatrixRotationY(&ry, 0.5f);
    D3DXMatrixRotationZ(&rz, 0.5f);
    D3DXMatrixScaling(&sc, 2, 3, 4);
    D3DXMatrixTranslation(&tr, 5, 6, 7);
    const D3DXVECTOR3 yAxis(0, 5, 0);  // not unit: the routine normalises it
    D3DXMatrixRotationAxis(&ax, &yAxis, 0.5f);
    D3DXMatrixRotationYawPitchRoll(&ypr, 0.5f, 0, 0);
    const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    // Eye on the −z axis looking at the origin with y up leaves the axes as the identity; the
    // translation is −dot(z axis, eye) = −(1·−10) = 10 in _43.
    D3DXMatrixLookAtLH(&lookAt, &eye, &at, &up);
    // A field of view of π/2 gives y scale cot(π/4) = 1 and x scale 1/2 = 0.5; far/(far − near) =
    // 101/100 = 1.01 and −near·far/(far − near) = −1.01.
    D3DXMatrixPerspectiveFovLH(&persp, kPi / 2, 2.0f, 1.0f, 101.0f);
    // Width 4 and height 2 give 2/4 = 0.5 and 2/2 = 1; depth from 1 to 3 gives 1/(3 − 1) = 0.5 and
    // −1/(3 − 1) = −0.5.
    D3DXMatrixOrthoLH(&ortho, 4, 2, 1, 3);
    const Case cases[] = {
        {"RotationX", rx, {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}},
        {"RotationY", ry, {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}},
        {"RotationZ", rz, {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"Scaling", sc, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
        {"Translation", tr, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}},
        {"RotationAxis(y)", ax, {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}},
        {"YawPitchRoll(yaw only)", ypr, {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}},
        {"LookAtLH", lookAt, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}},
        {"PerspectiveFovLH", persp, {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0}},
        {"OrthoLH", ortho, {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, -0.5f, 1}},
    };
    // SCOPED_TRACE tags each failure with the case's name, since all cases share one ExpectMatrix
    // call.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ExpectMatrix(k.value, k.expected);
    }
    (void)m;
}

TEST(Math, MultiplyTransposeInverseAndAliasing)
{
    const D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const D3DXMATRIX b(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1);
    // Row i of A·B: (2·a_i1 + a_i4, 3·a_i2 + a_i4, 4·a_i3 + a_i4, a_i4).
    const float product[16] = {6, 10, 16, 4, 18, 26, 36, 8, 30, 42, 56, 12, 42, 58, 76, 16};
    D3DXMATRIX out;
    ExpectMatrix(*D3DXMatrixMultiply(&out, &a, &b), product);
    D3DXMATRIX inPlace = a;
    // Passes only if the routine finishes reading its inputs before writing the result.
    D3DXMatrixMultiply(&inPlace, &inPlace, &b);  // output aliases the first input
    ExpectMatrix(inPlace, product);
    ExpectMatrix(a * b, product);

    D3DXMATRIX t = a;
    // The transpose is also done in place, so the swap must not overwrite an element it still
    // needs.
    D3DXMatrixTranspose(&t, &t);
    const float transposed[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    ExpectMatrix(t, transposed);

    float det = 0;
    D3DXMATRIX inv;
    // b is a scale of 2, 3, 4 with a unit w column, so its determinant is 2·3·4·1 = 24.
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &b), nullptr);
    EXPECT_NEAR(det, 24.0f, kEps);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectMatrix(inv * b, identity);
    EXPECT_EQ(D3DXMatrixInverse(&inv, &det, &a), nullptr);  // rows in arithmetic progression: singular
    EXPECT_NEAR(D3DXMatrixDeterminant(&a), 0.0f, kEps);
}

TEST(Math, VectorTransforms)
{
    // Row-vector convention: p = (1, 2, 3, 1) is multiplied on the left, so the fourth row adds
    // (10, 20, 30) and sets w to 2.
    const D3DXMATRIX m(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 2);  // turn about z, translate, w 2
    const D3DXVECTOR3 p(1, 2, 3);
    D3DXVECTOR4 v4;
    D3DXVec3Transform(&v4, &p, &m);
    EXPECT_NEAR(v4.x, 8, kEps);   // 1·0 + 2·(−1) + 10
    EXPECT_NEAR(v4.y, 21, kEps);  // 1·1 + 20
    EXPECT_NEAR(v4.z, 33, kEps);
    EXPECT_NEAR(v4.w, 2, kEps);
    D3DXVECTOR3 out;
    // The coordinate form divides by w = 2: (8, 21, 33) / 2 = (4, 10.5, 16.5).
    ExpectVec(*D3DXVec3TransformCoord(&out, &p, &m), 4, 10.5f, 16.5f);
    // The normal form uses only the upper 3×3 block, with no translation and no divide: (1, 2, 3)
    // turns to (−2, 1, 3).
    ExpectVec(*D3DXVec3TransformNormal(&out, &p, &m), -2, 1, 3);
    const D3DXVECTOR4 q(1, 2, 3, 0);
    // With w = 0 the translation row drops out, so x is −2 as for the normal and w = 0·2 = 0.
    D3DXVec4Transform(&v4, &q, &m);
    EXPECT_NEAR(v4.x, -2, kEps);
    EXPECT_NEAR(v4.w, 0, kEps);
}

TEST(Math, VectorBasics)
{
    const D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6);
    D3DXVECTOR3 out = a;
    // (2·6 − 3·5, 3·4 − 1·6, 1·5 − 2·4) = (−3, 6, −3).
    ExpectVec(*D3DXVec3Cross(&out, &out, &b), -3, 6, -3);  // output aliases an input
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&a, &b), 32);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&a), std::sqrt(14.0f));
    const D3DXVECTOR3 zero(0, 0, 0);
    ExpectVec(*D3DXVec3Normalize(&out, &zero), 0, 0, 0);  // no NaN from a zero vector
    const D3DXVECTOR3 v(3, 0, 4);
    // The length of (3, 0, 4) is 5, giving (0.6, 0, 0.8).
    ExpectVec(*D3DXVec3Normalize(&out, &v), 0.6f, 0, 0.8f);
    ExpectVec(*D3DXVec3Lerp(&out, &a, &b, 0.5f), 2.5f, 3.5f, 4.5f);
}

TEST(Math, QuaternionsAgreeWithMatrices)
{
    // The axis (1, 2, 2) has length 3, so both routines must normalise it before use.
    const D3DXVECTOR3 axis(1, 2, 2);
    D3DXQUATERNION qa, qb, q;
    D3DXQuaternionRotationAxis(&qa, &axis, 0.7f);
    D3DXQuaternionRotationYawPitchRoll(&qb, 0.3f, -0.4f, 1.1f);

    D3DXMATRIX ma, mb, fromAxis, fromYpr;
    D3DXMatrixRotationQuaternion(&ma, &qa);
    D3DXMatrixRotationQuaternion(&mb, &qb);
    D3DXMatrixRotationAxis(&fromAxis, &axis, 0.7f);
    D3DXMatrixRotationYawPitchRoll(&fromYpr, 0.3f, -0.4f, 1.1f);
    ExpectMatrix(ma, reinterpret_cast<const float(&)[16]>(fromAxis.m), 1e-5f);
    ExpectMatrix(mb, reinterpret_cast<const float(&)[16]>(fromYpr.m), 1e-5f);

    // q1 · q2 is the rotation q1 followed by q2, as M1 · M2 is.
    D3DXQuaternionMultiply(&q, &qa, &qb);
    D3DXMATRIX mq;
    D3DXMatrixRotationQuaternion(&mq, &q);
    // With row vectors, ma · mb applies ma first, which the quaternion product has to match.
    const D3DXMATRIX both = ma * mb;
    ExpectMatrix(mq, reinterpret_cast<const float(&)[16]>(both.m), 1e-5f);

    // Matrix back to quaternion, up to sign.
    D3DXQUATERNION back;
    D3DXQuaternionRotationMatrix(&back, &mb);
    // q and −q describe the same rotation, so the result is flipped to the hemisphere of qb before
    // comparing.
    const float sign = (back.w * qb.w < 0) ? -1.0f : 1.0f;
    EXPECT_NEAR(back.x * sign, qb.x, 1e-5f);
    EXPECT_NEAR(back.y * sign, qb.y, 1e-5f);
    EXPECT_NEAR(back.z * sign, qb.z, 1e-5f);
    EXPECT_NEAR(back.w * sign, qb.w, 1e-5f);
    // A half turn about x has a zero trace: the other branches of the conversion.
    D3DXMATRIX half;
    D3DXMatrixRotationX(&half, kPi);
    D3DXQuaternionRotationMatrix(&back, &half);
    // A half turn has a half angle of π/2, so the expected quaternion is (±1, 0, 0, 0).
    EXPECT_NEAR(std::fabs(back.x), 1.0f, 1e-5f);
    EXPECT_NEAR(back.w, 0.0f, 1e-5f);
}

TEST(Math, SlerpEndsMiddleShortArcAndExtrapolation)
{
    const D3DXVECTOR3 z(0, 0, 1);
    D3DXQUATERNION q0, q90, out;
    D3DXQuaternionRotationAxis(&q0, &z, 0);
    D3DXQuaternionRotationAxis(&q90, &z, kPi / 2);
    // For a turn θ about z the quaternion is (0, 0, sin θ/2, cos θ/2), so twice the atan2 recovers
    // θ.
    auto angle = [](const D3DXQUATERNION& q) { return 2 * std::atan2(q.z, q.w); };

    EXPECT_NEAR(angle(*D3DXQuaternionSlerp(&out, &q0, &q90, 0)), 0, 1e-5f);
    EXPECT_NEAR(angle(*D3DXQuaternionSlerp(&out, &q0, &q90, 1)), kPi / 2, 1e-5f);
    EXPECT_NEAR(angle(*D3DXQuaternionSlerp(&out, &q0, &q90, 0.5f)), kPi / 4, 1e-5f);
    EXPECT_NEAR(D3DXQuaternionLength(&out), 1, 1e-5f);
    // t = 1.2 runs past the end to 1.2·90° = 108°; the tolerance is looser here.
    EXPECT_NEAR(angle(*D3DXQuaternionSlerp(&out, &q0, &q90, 1.2f)), 1.2f * kPi / 2, 1e-4f);
    // The negated end is the same rotation: the path must not go the long way.
    const D3DXQUATERNION negated = -q90;
    D3DXQuaternionSlerp(&out, &q0, &negated, 0.5f);
    const float sign = out.w < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(2 * std::atan2(out.z * sign, out.w * sign), kPi / 4, 1e-5f);
    // Equal ends.
    D3DXQuaternionSlerp(&out, &q90, &q90, 0.3f);
    EXPECT_NEAR(angle(out), kPi / 2, 1e-5f);
}

TEST(Math, Planes)
{
    const D3DXVECTOR3 p1(0, 2, 0), p2(0, 2, 1), p3(1, 2, 0);
    D3DXPLANE plane;
    D3DXPlaneFromPoints(&plane, &p1, &p2, &p3);
    // (p2 − p1) × (p3 − p1) = (0,0,1) × (1,0,0) = (0, 1, 0); d = −2.
    EXPECT_NEAR(plane.a, 0, kEps);
    EXPECT_NEAR(plane.b, 1, kEps);
    EXPECT_NEAR(plane.c, 0, kEps);
    EXPECT_NEAR(plane.d, -2, kEps);
    const D3DXVECTOR3 above(5, 7, 5);
    // 0·5 + 1·7 + 0·5 − 2 = 5, the signed distance above the plane y = 2.
    EXPECT_NEAR(D3DXPlaneDotCoord(&plane, &above), 5, kEps);
    const D3DXPLANE unnormal(0, 3, 4, 10);
    // All four coefficients are divided by |(0, 3, 4)| = 5, giving (0, 0.6, 0.8, 2).
    D3DXPlaneNormalize(&plane, &unnormal);
    EXPECT_NEAR(plane.b, 0.6f, kEps);
    EXPECT_NEAR(plane.d, 2, kEps);
    const D3DXVECTOR3 from(0, 10, 0), to(0, 0, 0);
    D3DXVECTOR3 hit;
    const D3DXPLANE ground(0, 1, 0, -2);
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &ground, &from, &to), nullptr);
    ExpectVec(hit, 0, 2, 0);
    const D3DXVECTOR3 side(1, 10, 0);
    // This segment runs along x at a height of 10, parallel to the plane, so no point is returned.
    EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &ground, &from, &side), nullptr);
}

TEST(Math, ColourConversions)
{
    // The DWORD is read as ARGB: a = 0xFF, r = 0x80, g = 0x40, b = 0x20.
    const D3DXCOLOR c(0xFF804020u);
    EXPECT_NEAR(c.r, 128 / 255.0f, kEps);
    EXPECT_NEAR(c.a, 1, kEps);
    EXPECT_EQ(DWORD(c), 0xFF804020u);
    // Red clamps to 0xFF and green to 0; 0.5·255 = 127.5 is expected as 0x80, so it rounds up
    // rather than truncating to 0x7F.
    EXPECT_EQ(DWORD(D3DXCOLOR(2, -1, 0.5f, 1)), 0xFFFF0080u);  // clamped
}

}  // namespace

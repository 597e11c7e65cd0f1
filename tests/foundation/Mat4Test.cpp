/*
 * Checks the 4x4 matrix type: its column-major layout, products and their order, perspective,
 * orthographic and look-at projections, and inversion including singular inputs. It also
 * round-trips between rotation matrices, quaternions and decompose. Further tests cover the
 * defaults of Quaternion and Plane and the 2D AffineTransform helpers, including their conversion
 * to and from Mat4. Results are compared element by element against hand-worked matrices, mostly
 * within kTol.
 */
#include "foundation/AffineTransform.h"
#include "foundation/Mat4.h"
#include "foundation/Plane.h"
#include "foundation/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Absolute tolerance for elements whose float value picks up rounding error.
constexpr float kTol = 1e-5f;

// Reports the index of each element that is off, so a layout mistake shows which slot is wrong.
void expectMatrixNear(const ge::Mat4& actual, const float (&expected)[16], float tol = kTol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected[i], tol) << "element " << i;
}

// Values are listed column by column, with the translation (7, -3, 2) in slots 12 to 14.
ge::Mat4 sample() {
    // An invertible matrix with no special structure.
    const float v[16] = {2, 0.5f, -1, 0, 1, 3, 0.25f, 0, -0.5f, 1, 4, 0, 7, -3, 2, 1};
    return ge::Mat4(v);
}

TEST(Mat4, ColumnMajorTranslationAndTransform) {
    ge::Mat4 t;
    ge::Mat4::createTranslation(5, 6, 7, &t);
    EXPECT_EQ(t.m[12], 5.0f);
    EXPECT_EQ(t.m[13], 6.0f);
    EXPECT_EQ(t.m[14], 7.0f);
    ge::Vec3 point, direction;
    // A w of 1 treats the input as a point that picks up the translation; a w of 0 treats it as a
    // direction and leaves it unmoved.
    t.transformVector(1, 2, 3, 1, &point);
    t.transformVector(1, 2, 3, 0, &direction);
    EXPECT_TRUE(point == ge::Vec3(6, 8, 10));
    EXPECT_TRUE(direction == ge::Vec3(1, 2, 3));

    ge::Vec4 v(1, 2, 3, 1);
    t.transformVector(&v);
    EXPECT_EQ(v.x, 6.0f);
    EXPECT_EQ(v.w, 1.0f);

    // translate applies the translation first, in the matrix's own frame.
    ge::Mat4 s;
    s.m[0] = 2;
    // With m[0] = 2, the shift of 1 is scaled by 2, giving m[12] = 2 rather than 1.
    s.translate(1, 0, 0);
    EXPECT_EQ(s.m[12], 2.0f);
}

TEST(Mat4, MultiplyOrderAndAliasing) {
    ge::Mat4 a = sample(), b;
    ge::Mat4::createTranslation(1, 2, 3, &b);
    ge::Mat4 ab;
    // multiply(a, b, dst) stores A times B, so B is applied to a point first.
    ge::Mat4::multiply(a, b, &ab);
    // (A * B) * p == A * (B * p)
    ge::Vec3 viaProduct, viaB, viaBoth;
    ab.transformVector(1, 1, 1, 1, &viaProduct);
    b.transformVector(1, 1, 1, 1, &viaB);
    a.transformVector(viaB.x, viaB.y, viaB.z, 1, &viaBoth);
    EXPECT_TRUE(viaProduct == viaBoth);

    ge::Mat4 inPlace = a;
    // dst may be one of the inputs, and the result must equal the one computed into a separate
    // matrix.
    ge::Mat4::multiply(inPlace, b, &inPlace);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(inPlace.m[i], ab.m[i]);
    ge::Mat4 member = a;
    member.multiply(b);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(member.m[i], ab.m[i]);

    ge::Mat4 tr = a;
    tr.transpose();
    // Transposing swaps column 0, row 1 with column 1, row 0, and moves the first column's last
    // entry into slot 12.
    EXPECT_EQ(tr.m[1], a.m[4]);
    EXPECT_EQ(tr.m[12], a.m[3]);
}

TEST(Mat4, Perspective) {
    ge::Mat4 p;
    // A fov of 60 degrees gives f = 1/tan(30 degrees), about 1.732. With aspect 320/480 the x
    // scale is f divided by 0.667, which is 1.5f. Near 10 and far 1000 give -(1000+10)/(1000-10)
    // at m[10] and -2*1000*10/(1000-10) at m[14].
    ge::Mat4::createPerspective(60, 320.0f / 480.0f, 10, 1000, &p);
    const float f = 1.0f / std::tan(static_cast<float>(M_PI) / 6.0f);
    const float expected[16] = {f * 1.5f,           0, 0, 0, 0, f, 0, 0, 0, 0, -1010.0f / 990.0f, -1, 0, 0,
                                -20000.0f / 990.0f, 0};
    expectMatrixNear(p, expected);
    EXPECT_NEAR(p.m[5], 1.7320508f, 1e-6f);
}

TEST(Mat4, PerspectiveWithoutTangentLeavesDestination) {
    // For 0, 180 and 360 degrees the test expects createPerspective to write nothing, so dst keeps
    // its previous values.
    for (float fov : {0.0f, 180.0f, 360.0f}) {
        ge::Mat4 dst = sample();
        ge::Mat4::createPerspective(fov, 1.5f, 1, 100, &dst);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(dst.m[i], sample().m[i]) << "fov " << fov;
    }
}

TEST(Mat4, Orthographic) {
    ge::Mat4 o;
    // The corners (0, 0) and (320, 480) map to (-1, -1) and (1, 1), and z 0 lies midway between
    // near -1024 and far 1024, so it maps to 0.
    ge::Mat4::createOrthographicOffCenter(0, 320, 0, 480, -1024, 1024, &o);
    ge::Vec3 low, high;
    o.transformVector(0, 0, 0, 1, &low);
    o.transformVector(320, 480, 0, 1, &high);
    EXPECT_NEAR(low.x, -1, kTol);
    EXPECT_NEAR(low.y, -1, kTol);
    EXPECT_NEAR(low.z, 0, kTol);
    EXPECT_NEAR(high.x, 1, kTol);
    EXPECT_NEAR(high.y, 1, kTol);
    EXPECT_NEAR(high.z, 0, kTol);
}

TEST(Mat4, LookAt) {
    // Eye on +z looking at the origin: the view is a plain translation by -eye.
    ge::Mat4 v;
    // The up vector (0, 2, 0) is not of unit length, yet the expected rotation part is the
    // identity.
    ge::Mat4::createLookAt(ge::Vec3(160, 240, 415), ge::Vec3(160, 240, 0), ge::Vec3(0, 2, 0), &v);
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -160, -240, -415, 1};
    expectMatrixNear(v, expected, 1e-4f);

    // Eye on +x: the view's z axis is +x, x axis is -z.
    ge::Mat4::createLookAt(10, 0, 0, 0, 0, 0, 0, 1, 0, &v);
    ge::Vec3 target;
    v.transformVector(0, 0, 0, 1, &target);
    // The target at the origin lies 10 units in front of the eye, and the view looks down its own
    // -z, so it ends up at z -10.
    EXPECT_NEAR(target.z, -10, kTol);
    ge::Vec3 side;
    v.transformVector(0, 0, -1, 0, &side);
    EXPECT_NEAR(side.x, 1, kTol);

    // A general case worked by hand: z = (-0.6, -0.8, 0), x = up x z = (0.8, -0.6, 0),
    // y = z x x = (0, 0, 1); the translation is minus each axis dotted with the eye.
    ge::Mat4::createLookAt(ge::Vec3(1, 2, 3), ge::Vec3(4, 6, 3), ge::Vec3(0, 0, 5), &v);
    const float general[16] = {0.8f, 0, -0.6f, 0, -0.6f, 0, -0.8f, 0, 0, 1, 0, 0, 0.4f, -3, 2.2f, 1};
    expectMatrixNear(v, general);
}

TEST(Mat4, InverseAndSingular) {
    ge::Mat4 a = sample();
    // a times its inverse must be within 1e-5 of the identity, and the two determinants must
    // multiply to 1.
    ge::Mat4 inv = a.getInversed();
    ge::Mat4 product = a * inv;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrixNear(product, identity, 1e-5f);
    EXPECT_NEAR(a.determinant() * inv.determinant(), 1.0f, 1e-5f);

    const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 0, 1};  // two dependent columns
    const float tiny[16] = {1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-8f};  // det 1e-38
    // For both matrices inverse must return false and leave the values unchanged, and getInversed
    // must return an unchanged copy. The diagonal matrix, whose determinant is small but not zero,
    // is rejected just like the dependent one.
    for (const auto* values : {singular, tiny}) {
        ge::Mat4 m(values);
        EXPECT_FALSE(m.inverse());
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], values[i]);
        ge::Mat4 copy = m.getInversed();
        for (int i = 0; i < 16; ++i) EXPECT_EQ(copy.m[i], values[i]);
    }
}

TEST(Mat4, RotationRoundTripsThroughDecompose) {
    // 90 degrees about z.
    const float h = std::sqrt(0.5f);
    // A unit quaternion with sin 45 degrees in z and cos 45 degrees in w, so the x axis turns onto
    // the y axis.
    ge::Quaternion q(0, 0, h, h);
    ge::Mat4 r;
    ge::Mat4::createRotation(q, &r);
    ge::Vec3 x;
    r.transformVector(1, 0, 0, 0, &x);
    EXPECT_NEAR(x.x, 0, kTol);
    EXPECT_NEAR(x.y, 1, kTol);

    // Scale, then rotate, then translate.
    ge::Mat4 scale;
    scale.m[0] = 2;
    scale.m[5] = 3;
    scale.m[10] = 4;
    ge::Mat4 t;
    ge::Mat4::createTranslation(7, 8, 9, &t);
    // Products apply right to left: scale first, then r, then t. decompose must recover the scale
    // (2, 3, 4), the same quaternion and the translation (7, 8, 9).
    ge::Mat4 m = t * r * scale;
    ge::Vec3 s, p;
    ge::Quaternion back;
    ASSERT_TRUE(m.decompose(&s, &back, &p));
    EXPECT_NEAR(s.x, 2, kTol);
    EXPECT_NEAR(s.y, 3, kTol);
    EXPECT_NEAR(s.z, 4, kTol);
    EXPECT_TRUE(p == ge::Vec3(7, 8, 9));
    EXPECT_NEAR(back.x, 0, kTol);
    EXPECT_NEAR(back.y, 0, kTol);
    EXPECT_NEAR(back.z, h, kTol);
    EXPECT_NEAR(back.w, h, kTol);

    // Each branch of the conversion: half turns about x, y and z.
    const ge::Quaternion halfTurns[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    // Each quaternion has w 0, a turn of 180 degrees. Since q and -q describe the same rotation,
    // only absolute values are compared.
    for (const auto& turn : halfTurns) {
        ge::Mat4 rot;
        ge::Mat4::createRotation(turn, &rot);
        ge::Quaternion got;
        ASSERT_TRUE(ge::Quaternion::createFromRotationMatrix(rot, &got));
        EXPECT_NEAR(std::fabs(got.x), turn.x, kTol);
        EXPECT_NEAR(std::fabs(got.y), turn.y, kTol);
        EXPECT_NEAR(std::fabs(got.z), turn.z, kTol);
        EXPECT_NEAR(got.w, 0, kTol);
    }
}

TEST(Mat4, DecomposeNegativeScaleAndDegenerateScale) {
    ge::Mat4 flip;
    // A diagonal of -1 has determinant -1. decompose is expected to put the sign into the z scale,
    // giving (1, 1, -1), and to leave diag(-1, -1, 1), a half turn about z.
    flip.m[0] = flip.m[5] = flip.m[10] = -1;
    ge::Vec3 s;
    ge::Quaternion q;
    ASSERT_TRUE(flip.decompose(&s, &q, nullptr));
    EXPECT_TRUE(s == ge::Vec3(1, 1, -1));
    EXPECT_NEAR(std::fabs(q.z), 1, kTol);  // the rest is a half turn about z

    ge::Mat4 flat;
    // Setting m[5] to 0 zeroes the y scale, so no rotation can be taken out and the quaternion
    // passed in keeps its values.
    flat.m[5] = 0;
    ge::Quaternion untouched(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FALSE(flat.getRotation(&untouched));
    EXPECT_EQ(untouched.x, 0.1f);
    EXPECT_EQ(untouched.w, 0.4f);
    EXPECT_FALSE(ge::Quaternion::createFromRotationMatrix(flat, &untouched));
    // Given a null output, createFromRotationMatrix reports true even for the flat matrix, and a
    // decompose that asks only for scale succeeds as well.
    EXPECT_TRUE(ge::Quaternion::createFromRotationMatrix(flat, nullptr));
    EXPECT_TRUE(flat.decompose(&s, nullptr, nullptr));  // scale alone is fine
}

TEST(Quaternion, DefaultsAreIdentity) {
    ge::Quaternion q;
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x + q.y + q.z, 0.0f);
    // A default plane has normal (0, 0, 1) and passes through the origin.
    ge::Plane plane;
    EXPECT_TRUE(plane.getNormal() == ge::Vec3(0, 0, 1));
    EXPECT_EQ(plane.getDist(), 0.0f);
}

TEST(AffineTransform, ConcatRotateAndBoundingBox) {
    const float quarter = static_cast<float>(M_PI) / 2;
    ge::AffineTransform translate = ge::affineTransformTranslate(ge::AffineTransform::IDENTITY, 10, 0);
    ge::AffineTransform rotate = ge::affineTransformRotate(ge::AffineTransform::IDENTITY, quarter);
    // concat(translate, rotate) applies translate first: (0, 0) moves to (10, 0), and the quarter
    // turn then takes it to (0, 10).
    ge::Vec2 p = ge::pointApplyAffineTransform(ge::Vec2(0, 0), ge::affineTransformConcat(translate, rotate));
    EXPECT_NEAR(p.x, 0, kTol);
    EXPECT_NEAR(p.y, 10, kTol);

    // A quarter turn takes the corners (0, 0), (10, 0), (0, 20) and (10, 20) to (0, 0), (0, 10),
    // (-20, 0) and (-20, 10). Their bounding box starts at (-20, 0) and measures 20 by 10.
    ge::Rect box = ge::rectApplyAffineTransform(ge::Rect(0, 0, 10, 20), rotate);
    EXPECT_NEAR(box.origin.x, -20, kTol);
    EXPECT_NEAR(box.origin.y, 0, kTol);
    EXPECT_NEAR(box.size.width, 20, kTol);
    EXPECT_NEAR(box.size.height, 10, kTol);

    // The rotation is applied before the translation already in t.
    ge::AffineTransform moved = ge::affineTransformRotate(translate, quarter);
    // (1, 0) turns to (0, 1), and translate's shift of 10 in x then gives (10, 1).
    p = ge::pointApplyAffineTransform(ge::Vec2(1, 0), moved);
    EXPECT_NEAR(p.x, 10, kTol);
    EXPECT_NEAR(p.y, 1, kTol);
}

TEST(AffineTransform, InvertAndMatrixForms) {
    ge::AffineTransform t = {2, 1, -1, 3, 5, -4};
    ge::AffineTransform inv = ge::affineTransformInvert(t);
    // Applying t and then its inverse must bring (3, 7) back to itself within kTol.
    ge::Vec2 p = ge::pointApplyAffineTransform(ge::pointApplyAffineTransform(ge::Vec2(3, 7), t), inv);
    EXPECT_NEAR(p.x, 3, kTol);
    EXPECT_NEAR(p.y, 7, kTol);

    ge::Mat4 m;
    // The Mat4 form must move (3, 7), with z 0 and w 1, to the same place as the affine transform,
    // and converting back must restore every field exactly.
    ge::affineTransformToMat4(t, &m);
    ge::Vec3 viaMatrix;
    m.transformVector(3, 7, 0, 1, &viaMatrix);
    ge::Vec2 viaAffine = ge::pointApplyAffineTransform(ge::Vec2(3, 7), t);
    EXPECT_NEAR(viaMatrix.x, viaAffine.x, kTol);
    EXPECT_NEAR(viaMatrix.y, viaAffine.y, kTol);

    ge::AffineTransform back;
    ge::mat4ToAffineTransform(m, &back);
    EXPECT_EQ(back.a, t.a);
    EXPECT_EQ(back.b, t.b);
    EXPECT_EQ(back.c, t.c);
    EXPECT_EQ(back.d, t.d);
    EXPECT_EQ(back.tx, t.tx);
    EXPECT_EQ(back.ty, t.ty);
}

}  // namespace

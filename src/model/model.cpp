// The model's single instance in the world: scale about the box centre,
// orientation and position, combined into one world matrix.
#include "model/model.h"

Model::Model()
{
    MatrixIdentity(rotation);
    MatrixIdentity(scaleMatrix);
    MatrixIdentity(world);
}

// Moves the box centre to the origin, then scales: SetPosition places the
// centre of the model's box, not its file origin.
void Model::RecomputeScaleMatrix()
{
    const Vector3 c = {boxMin.x + (boxMax.x - boxMin.x) / 2, boxMin.y + (boxMax.y - boxMin.y) / 2,
                       boxMin.z + (boxMax.z - boxMin.z) / 2};
    scaleMatrix._11 = scale.x;
    scaleMatrix._22 = scale.y;
    scaleMatrix._33 = scale.z;
    scaleMatrix._41 = -c.x * scale.x;
    scaleMatrix._42 = -c.y * scale.y;
    scaleMatrix._43 = -c.z * scale.z;
}

void Model::RecomputeWorld()
{
    MatrixMultiply(scaleMatrix, rotation, world);
    world._41 += position.x;
    world._42 += position.y;
    world._43 += position.z;
}

void Model::SetScale(float sx, float sy, float sz)
{
    scale = {sx, sy, sz};
    RecomputeScaleMatrix();
    RecomputeWorld();
}

float Model::FitToHeight(float h)
{
    const float height = boxMax.y - boxMin.y;
    // A flat or empty box has no height to fit: the scale stays as it is and
    // its factor is the answer.
    if (!(height > 0))
        return scale.y;
    const float s = h / height;
    SetScale(s, s, s);
    return s;
}

void Model::SetOrientation(Matrix4 m)
{
    m._41 = m._42 = m._43 = 0;
    rotation = m;
    RecomputeWorld();
}

void Model::SetPosition(float x, float y, float z)
{
    position = {x, y, z};
    RecomputeWorld();
}

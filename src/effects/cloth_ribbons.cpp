/*
 * Simulates fabric ribbons as grids of mass points and drives two of them with gusting wind. init
 * lays the nodes out as a flat sheet and links each node to the nodes one and two steps away in
 * the eight grid directions. It then fills a vertex buffer with two triangles per cell, whose
 * colour and texture coordinates stay fixed from then on. step applies springs, damping and
 * acceleration and then rewrites only the vertex positions. RibbonWind::update pushes random
 * patches of nodes every frame, switches between gusty and calm spells, and steps both ribbons
 * with one shared step size.
 */
#include "effects/cloth_ribbons.h"

#include <cmath>

namespace {

// (row offset, column offset) in circular order.
constexpr int kDirections[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};

// Gives a value from 0 to 1 while rand() tops out at 32767.
float Fraction() { return float(rand()) / 32767.0f; }

// The six corners of cell (i, j), as (row, column) offsets: two triangles.
constexpr int kCellCorners[6][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};

}  // namespace

// A grid with fewer than two rows or columns has no cells. A grid of 16 columns by 4 rows gives
// 6*3*15 = 270 vertices.
UINT ClothRibbon::VertexCount() const { return columns >= 2 && rows >= 2 ? UINT(6 * (rows - 1) * (columns - 1)) : 0; }

void ClothRibbon::init(int32_t cols, int32_t rowCount, float x, float y, float z, float stepY, float stepZ, float su,
                       float sv, float ou, float ov, D3DCOLOR colour)
{
    // Negative sizes become 0, which gives an empty ribbon that never creates a buffer.
    columns = cols > 0 ? cols : 0;
    rows = rowCount > 0 ? rowCount : 0;
    nodeCount = columns * rows;
    ready = 1;
    // Value-initialised nodes start unpinned, at rest and without links.
    nodes.assign(size_t(nodeCount), ClothNode{});
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            ClothNode& node = nodes[size_t(i * columns + j)];
            // Rows spread along y and columns along z at a fixed x, so the ribbon starts as a flat
            // sheet.
            node.position = {x, y + float(i) * stepY, z + float(j) * stepZ};
        }

    auto inside = [&](int i, int j) { return i >= 0 && i < rows && j >= 0 && j < columns; };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            ClothNode& node = nodes[size_t(i * columns + j)];
            // Reach 1 gives the structural links and reach 2 the bending links. Each reach adds at
            // most 8 links, so linkCount stays within kMaxClothLinks.
            for (int reach = 1; reach <= 2; ++reach) {
                // Start after a missing direction, so a group that wraps round
                // the circle stays in one piece (6, 7, 0, 1, 2 on column 0).
                int start = 0;
                // For a node whose whole ring is inside the grid, no direction is missing and
                // start stays 0.
                for (int d = 0; d < 8; ++d) {
                    const int prev = (d + 7) % 8;
                    if (!inside(i + reach * kDirections[prev][0], j + reach * kDirections[prev][1])) {
                        start = d;
                        break;
                    }
                }
                for (int k = 0; k < 8; ++k) {
                    const int d = (start + k) % 8;
                    const int ni = i + reach * kDirections[d][0], nj = j + reach * kDirections[d][1];
                    if (!inside(ni, nj))
                        continue;
                    const ClothNode& other = nodes[size_t(ni * columns + nj)];
                    Vector3 delta;
                    Vec3Subtract(other.position, node.position, delta);
                    // The rest length is the starting distance, so the sheet begins free of spring
                    // force. A diagonal neighbour with stepY 2 and stepZ 2 rests at about 2.83.
                    node.links[node.linkCount++] = {ni * columns + nj, Vec3Length(delta)};
                }
            }
        }

    const UINT count = VertexCount();
    if (count == 0)
        return;
    g_bufferPool.CreateVertexBuffer(buffer, kLitVertexFvf, count);
    LitVertex* v = static_cast<LitVertex*>(g_bufferPool.LockVertexBuffer(buffer));
    if (!v)
        return;
    for (int i = 0; i + 1 < rows; ++i)
        for (int j = 0; j + 1 < columns; ++j)
            for (const auto& corner : kCellCorners) {
                const int ci = i + corner[0], cj = j + corner[1];
                *v = LitVertex{};
                v->colour = colour;
                // The coordinates divide by columns and rows, not by columns-1 and rows-1. With 16
                // columns and su 1, the last column samples u = 15/16 = 0.9375.
                v->u = float(cj) / float(columns) * su + ou;
                v->v = float(ci) / float(rows) * sv + ov;
                ++v;
            }
    g_bufferPool.UnlockVertexBuffer(buffer);
    // This first pass writes colour and texture coordinates; positions are filled here and again
    // after every step.
    WritePositions();
}

void ClothRibbon::step(float h)
{
    // Velocity halves per unit of h: with h = 0.0125 the factor is about 0.9914.
    const float damping = std::pow(0.5f, h);
    // Stiffness grows with h, so each link adds an impulse. With h = 0.0125 the stiffness is
    // 13.125.
    const float stiffness = 350 * h * 3;
    ClothNode* const all = nodes.data();
    // Spring forces all read the positions from before the step. The vector
    // arithmetic is written out here, in the same order as the Vec3 routines,
    // so that the compiler keeps it in registers across the links.
    for (ClothNode& node : nodes) {
        if (node.pinned)
            continue;
        Vector3 velocity = {damping * node.velocity.x, damping * node.velocity.y, damping * node.velocity.z};
        const Vector3 p = node.position;
        for (int l = 0; l < node.linkCount; ++l) {
            const ClothLink& link = node.links[l];
            const Vector3& q = all[link.neighbour].position;
            const Vector3 d = {q.x - p.x, q.y - p.y, q.z - p.z};
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // Two nodes on the same spot give the spring no direction.
            if (!(length > 0))
                continue;
            // f * d has the size stiffness * (length - rest): a link 1.1 long that rests at 1.0
            // adds 0.1 * stiffness along d.
            const float k = (length - link.restLength) / length;
            const float f = stiffness * k;
            velocity.x += f * d.x;
            velocity.y += f * d.y;
            velocity.z += f * d.z;
        }
        // Acceleration, gravity by default, is added after the springs and is not damped in this
        // step.
        velocity.x += h * acceleration.x;
        velocity.y += h * acceleration.y;
        velocity.z += h * acceleration.z;
        node.velocity = velocity;
    }
    // Positions move in a second pass, so every spring above read the same old positions. Pinned
    // nodes keep both their position and their velocity.
    for (ClothNode& node : nodes) {
        if (node.pinned)
            continue;
        node.position.x += h * node.velocity.x;
        node.position.y += h * node.velocity.y;
        node.position.z += h * node.velocity.z;
    }
    WritePositions();
}

void ClothRibbon::WritePositions()
{
    if (VertexCount() == 0)
        return;
    LitVertex* v = static_cast<LitVertex*>(g_bufferPool.LockVertexBuffer(buffer));
    if (!v)
        return;
    for (int i = 0; i + 1 < rows; ++i)
        for (int j = 0; j + 1 < columns; ++j)
            for (const auto& corner : kCellCorners) {
                const Vector3& p = nodes[size_t((i + corner[0]) * columns + j + corner[1])].position;
                v->x = p.x;
                v->y = p.y;
                v->z = p.z;
                ++v;
            }
    g_bufferPool.UnlockVertexBuffer(buffer);
}

void ClothRibbon::draw(IDirect3DDevice8* device)
{
    // Culling is off so that both faces of the sheet show; it is set to counter-clockwise
    // afterwards.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    g_textureManager.bindTexture(0, texture);
    g_bufferPool.BindVertexBuffer(0, buffer);
    if (VertexCount() > 0)
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT((2 * columns - 2) * (rows - 1)));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

float RibbonWind::StepFor(float dt)
{
    // Cloth time runs three times faster than frame time, capped: dt 0.002 gives 0.006, while dt
    // 0.01 would give 0.03 and is cut to 0.0125.
    const float h = 3 * dt;
    return h < 0.0125f ? h : 0.0125f;
}

namespace {

// One ribbon's gusts: nine nodes pushed per gust, in the wind's direction.
void Gusts(ClothRibbon* ribbon, float dt, float theta, bool calm)
{
    // Each call makes 30 to 50 gusts. Each gust picks a patch at rows l..l+2, with l from 0 to 13,
    // and at offsets m+2..m+4, with m from 0 to 29, counting a row as 16 nodes.
    const int n = int(Fraction() * 20 + 30);
    for (int g = 0; g < n; ++g) {
        const int m = int(Fraction() * 30);
        const int l = int(Fraction() * 14);
        // The strength is 0.5 to 1.5, cut to 0.025..0.075 in calm spells. These draws come before
        // the null check, so rand() is used the same way whether or not the ribbon exists.
        float s = Fraction() + 0.5f;
        if (calm)
            s *= 0.05f;
        if (!ribbon)
            continue;
        const float a = dt * s;
        // The push is horizontal along theta around the y axis, with an upward part half as large.
        // It is scaled by dt, so longer frames push harder.
        const Vector3 impulse = {std::sin(theta) * a, 0.5f * a, std::cos(theta) * a};
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) {
                const int index = 16 * (l + p) + m + 2 + q;
                if (index < 0 || index >= int(ribbon->nodes.size()))
                    continue;  // a smaller grid than the wind was made for
                ClothNode& node = ribbon->nodes[size_t(index)];
                if (node.pinned)
                    continue;
                Vec3Add(node.velocity, impulse, node.velocity);
            }
    }
}

}  // namespace

void RibbonWind::update(float dt)
{
    gustTimer -= dt;
    // gusty flips each time the timer runs out. Gusty spells last 35 to 70 and calm spells 40 to
    // 100.
    if (gustTimer < 0) {
        gustTimer = Fraction() * 35 + 35;
        gusty = gusty ? 0 : 1;
        if (!gusty)
            gustTimer += Fraction() * 25 + 5;
    }
    Gusts(first, dt, 2.705260319635272f, !gusty);
    // The second ribbon already turns calm in the last 5 units of a gusty spell, so its gusts
    // weaken before the first ribbon's do.
    Gusts(second, dt, 3.4033920150250196f, !gusty || gustTimer < 5);

    // Both ribbons take one step of the same h per frame, after this frame's pushes.
    const float h = StepFor(dt);
    if (first)
        first->step(h);
    if (second)
        second->step(h);
}

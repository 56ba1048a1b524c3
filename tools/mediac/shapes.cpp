// Outlines shared by the slides, the dialog pictures and the icon: the horse,
// the crow, the sword, in a unit box (x to the right, y down).
#include "shapes.h"

#include <cmath>

namespace mediac {

Shape horseShape()
{
    // Standing, facing right: back and neck, head, chest, near legs, belly.
    Contour body = {{0.22f, 0.36f}, {0.30f, 0.33f},  {0.42f, 0.345f},  {0.55f, 0.335f}, {0.63f, 0.30f},  {0.70f, 0.22f},
                    {0.76f, 0.15f}, {0.80f, 0.12f},  {0.805f, 0.055f}, {0.825f, 0.11f}, {0.86f, 0.13f},  {0.92f, 0.20f},
                    {0.96f, 0.27f}, {0.965f, 0.31f}, {0.93f, 0.34f},   {0.87f, 0.33f},  {0.82f, 0.30f},  {0.78f, 0.38f},
                    {0.74f, 0.46f}, {0.72f, 0.52f},  {0.71f, 0.60f},   {0.70f, 0.72f},  {0.70f, 0.88f},  {0.72f, 0.92f},
                    {0.67f, 0.92f}, {0.66f, 0.88f},  {0.66f, 0.72f},   {0.64f, 0.61f},  {0.55f, 0.625f}, {0.42f, 0.62f},
                    {0.34f, 0.59f}, {0.33f, 0.64f},  {0.35f, 0.74f},   {0.33f, 0.88f},  {0.34f, 0.92f},  {0.29f, 0.92f},
                    {0.29f, 0.88f}, {0.30f, 0.76f},  {0.25f, 0.64f},   {0.22f, 0.52f},  {0.21f, 0.42f}};
    Contour tail = {{0.22f, 0.36f}, {0.18f, 0.40f}, {0.15f, 0.50f}, {0.14f, 0.62f},
                    {0.16f, 0.70f}, {0.17f, 0.62f}, {0.19f, 0.52f}, {0.23f, 0.42f}};
    Shape s = {body, tail};
    // The far legs, a little behind the near ones.
    Shape far1 = stroke({{0.62f, 0.58f}, {0.625f, 0.74f}, {0.63f, 0.90f}}, 0.035f);
    Shape far2 = stroke({{0.38f, 0.60f}, {0.395f, 0.75f}, {0.39f, 0.90f}}, 0.035f);
    s.insert(s.end(), far1.begin(), far1.end());
    s.insert(s.end(), far2.begin(), far2.end());
    orientPositive(s);
    return s;
}

Shape crowShape()
{
    // In flight, wings raised, seen from the side and a little below.
    Contour body = ellipse(0.5f, 0.55f, 0.17f, 0.065f, -0.12f, 48);
    Contour head = circle(0.68f, 0.50f, 0.05f, 32);
    Contour beak = {{0.71f, 0.48f}, {0.80f, 0.50f}, {0.71f, 0.53f}};
    Contour tail = {{0.36f, 0.55f}, {0.20f, 0.52f}, {0.18f, 0.60f}, {0.21f, 0.64f}, {0.36f, 0.60f}};
    Contour wing1 = {{0.44f, 0.52f}, {0.40f, 0.38f}, {0.32f, 0.24f}, {0.22f, 0.14f}, {0.27f, 0.22f},
                     {0.24f, 0.21f}, {0.30f, 0.28f}, {0.27f, 0.28f}, {0.34f, 0.35f}, {0.31f, 0.36f},
                     {0.40f, 0.45f}, {0.42f, 0.53f}, {0.58f, 0.52f}, {0.56f, 0.42f}, {0.50f, 0.30f}};
    Contour wing2 = {{0.52f, 0.52f}, {0.60f, 0.38f}, {0.72f, 0.26f}, {0.80f, 0.22f}, {0.74f, 0.30f},
                     {0.78f, 0.29f}, {0.71f, 0.36f}, {0.74f, 0.36f}, {0.64f, 0.45f}, {0.60f, 0.54f}};
    Shape s = {body, head, beak, tail, wing1, wing2};
    orientPositive(s);
    return s;
}

Shape swordShape()
{
    Contour blade = {{0.5f, 0.04f}, {0.535f, 0.12f}, {0.535f, 0.66f}, {0.465f, 0.66f}, {0.465f, 0.12f}};
    Contour guard = {{0.33f, 0.66f}, {0.67f, 0.66f}, {0.70f, 0.69f}, {0.67f, 0.71f}, {0.33f, 0.71f}, {0.30f, 0.69f}};
    Contour grip = polygonRect(0.478f, 0.71f, 0.522f, 0.86f);
    Contour pommel = circle(0.5f, 0.885f, 0.035f, 32);
    Shape s = {blade, guard, grip, pommel};
    orientPositive(s);
    return s;
}

Shape scaled(const Shape& s, float x, float y, float w, float h) { return transform(s, w, 0, 0, h, x, y); }

}  // namespace mediac

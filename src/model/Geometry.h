#pragma once
#include <cmath>
#include <limits>

namespace pixoranda {

struct Point {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
    constexpr Point operator+(Point o) const { return { x + o.x, y + o.y }; }
    constexpr Point operator-(Point o) const { return { x - o.x, y - o.y }; }
    constexpr Point operator*(double s) const { return { x * s, y * s }; }
    double distanceTo(Point o) const { return std::hypot(x - o.x, y - o.y); }
};

struct Size {
    double width = 0;
    double height = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
    constexpr Size operator*(double s) const { return { width * s, height * s }; }
};

// A rectangle with the rules the system was designed on: a negative width or height describes the
// same area as its standardised form, `contains` takes the near edges and leaves out the far ones,
// and the null rectangle (what a failed intersection gives) is distinct from an empty one.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) { }
    constexpr Rect(double x, double y, double width, double height) : origin { x, y }, size { width, height } { }

    static constexpr Rect null()
    {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return { inf, inf, 0, 0 };
    }
    static Rect fromPoints(Point a, Point b) { return Rect(a.x, a.y, b.x - a.x, b.y - a.y).standardized(); }

    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    Rect standardized() const;
    double minX() const { return std::fmin(origin.x, origin.x + size.width); }
    double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    double midX() const { return origin.x + size.width / 2; }
    double minY() const { return std::fmin(origin.y, origin.y + size.height); }
    double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return std::fabs(size.width); }
    double height() const { return std::fabs(size.height); }
    Point center() const { return { midX(), midY() }; }

    bool contains(Point p) const;
    bool contains(const Rect& other) const;
    bool intersects(const Rect& other) const;
    Rect intersected(const Rect& other) const; // null when they do not overlap
    Rect united(const Rect& other) const;      // a null operand is ignored
    Rect insetBy(double dx, double dy) const;  // null when the inset leaves a negative size
    Rect offsetBy(double dx, double dy) const;
    Rect integral() const;                     // smallest whole-number rectangle holding this one

    // Equal when both are null or their standardised forms match exactly.
    friend bool operator==(const Rect& a, const Rect& b);
};

}

#pragma once

namespace ge {

struct Color4B;
struct Color4F;

// Colour in bytes without alpha.
struct Color3B {
    unsigned char r;
    unsigned char g;
    unsigned char b;

    constexpr Color3B() : r(0), g(0), b(0) {}
    constexpr Color3B(unsigned char rr, unsigned char gg, unsigned char bb) : r(rr), g(gg), b(bb) {}
    // Drops the alpha.
    Color3B(const Color4B& color);

    bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Color3B& o) const { return !(*this == o); }

    static const Color3B WHITE;
    static const Color3B YELLOW;
    static const Color3B GREEN;
    static const Color3B BLUE;
    static const Color3B RED;
    static const Color3B MAGENTA;
    static const Color3B BLACK;
    static const Color3B ORANGE;
    static const Color3B GRAY;
};

// Colour in bytes; a = 255 is opaque.
struct Color4B {
    unsigned char r;
    unsigned char g;
    unsigned char b;
    unsigned char a;

    constexpr Color4B() : r(0), g(0), b(0), a(0) {}
    constexpr Color4B(unsigned char rr, unsigned char gg, unsigned char bb, unsigned char aa)
        : r(rr), g(gg), b(bb), a(aa) {}
    // Each component becomes the integer part of c * 255; components outside 0 to 1
    // are not clamped: the low eight bits of that integer are kept.
    Color4B(const Color4F& color);

    bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color4B& o) const { return !(*this == o); }

    static const Color4B WHITE;
    static const Color4B YELLOW;
    static const Color4B GREEN;
    static const Color4B BLUE;
    static const Color4B RED;
    static const Color4B MAGENTA;
    static const Color4B BLACK;
    static const Color4B ORANGE;
    static const Color4B GRAY;
};

// Colour in floats from 0 to 1; a = 1 is opaque.
struct Color4F {
    float r;
    float g;
    float b;
    float a;

    constexpr Color4F() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr Color4F(float rr, float gg, float bb, float aa) : r(rr), g(gg), b(bb), a(aa) {}

    bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color4F& o) const { return !(*this == o); }

    // Not the byte constants divided by 255: ORANGE's green is 0.5 and GRAY is 0.65.
    static const Color4F WHITE;
    static const Color4F YELLOW;
    static const Color4F GREEN;
    static const Color4F BLUE;
    static const Color4F RED;
    static const Color4F MAGENTA;
    static const Color4F BLACK;
    static const Color4F ORANGE;
    static const Color4F GRAY;
};

}  // namespace ge

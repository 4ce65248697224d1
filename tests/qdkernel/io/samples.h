// Small part files, written by hand.
#pragma once

#include <string>

namespace support {

// A sheet in the fixed records alone: a triangle with two exact edges and a tolerant one.
inline const std::string kTriangle = R"(qx 1
# a comment
body 1 sheet
plane 2 0 0 0 0 0 1 1 0 0
vertex 3 0 0 0 0
vertex 4 1 0 0 1e-06
vertex 5 0 1 0 1e-06
line 6 0 0 0 1 0 0
bcurve 7 3 1 0 1 2 2 0 2 1 2 0 2 0 2 0 0 0 1
bcurve 8 2 0 0 1 2 2 0 2 1 2 1 0 0 1
spcurve 9 2 8
edge 10 3 4 0 6 + 0 1
edge 11 4 5 1e-06 0 + 0 0
edge 12 5 3 0 7 + 0 1
shell 13
face 14 2 +
loop 15 0
fin 16 10 + 0 +
fin 17 11 + 9 +
fin 18 12 + 0 +
end
)";

// Every record that the triangle lacks, in the very form that the kernel writes.
inline const std::string kEveryRecord = R"(qx 1
body 1 sheet
verbatim 2 1 1
line 3 0 0 0 1 0 0
circle 4 0 0 0 0 0 1 1 0 0 0.1
ellipse 5 0 0 0 0 0 1 1 0 0 0.2 0.1
bcurve 6 3 1 0 1 2 2 0 2 1 2 0 0 0 -1 1 0 0 1
closure 7 6 1 0
trimmed 8 3 1 0
bounds 9 3 0 0.5
polyline 10 1 0.25 3 0 0 0 1 0 0 0 1 0
plane 11 0 0 0 0 0 1 1 0 0
cylinder 12 0 0 0 0 0 1 1 0 0 0.1
cone 13 0 0 0 0 0 1 1 0 0 0 0.5
sphere 14 0 0 0 0 0 1 1 0 0 0.1
torus 15 0 0 0 0 0 1 1 0 0 -0.05 0.1
bsurf 16 0 1 0 1 1 2 2 2 2 0 2 1 2 0 2 1 2 0 0 0 0 1 0 1 0 0 1 1 0
closure 17 16 0 1
swept 18 4 0 0 1
spun 19 3 0 1 0 1 0 0
spun_part 20 3 0 1 0 1 0 0 -1 1
offset 21 16 0.01
blend 22 11 12 4 0.01 -0.01
mesh 23 3 0 0 0 1 0 0 0 1 0 1 0 1 2
intersection 24 11 12 3 0 0 1 2 2 0 2 1 2 0 0 0 1 0 0 0
point 25 1 2 3
vertex 26 0 0 0 0
bare_vertex 27 1e-05
vertex 28 0 0 1 0
edge 29 26 27 1e-05 9 - 0 0.5
nominal 30 29 6 +
shell 33
face 31 0 -
loop 32 28
region 34 0
boundary 35 34 0 1 31 1 31 0
boundary 36 34 0 0 0 1 29
construction 37 2 23 25
group 38 1000
group 39 5004
members 40 38 3 39 -26 29
members 41 39 1 31
attdef 42 $all%20kinds 5807 1 1000 7 5901 5902 5903 5905 5907 5909 5910 0
attribute 43 38 42 2 -1 7 1 0.1 $%3ca%20%25%0a%ff 1 1 2 3 1 0 0 0 0 0 1 1 0 2 65 65535
identifiers 44 0
end
)";

}  // namespace support

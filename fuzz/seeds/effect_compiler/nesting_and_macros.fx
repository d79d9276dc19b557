float4 PS() : COLOR0 { return ((((((((((((((((((((1)))))))))))))))))))); }
#define A B B
#define B A A
A

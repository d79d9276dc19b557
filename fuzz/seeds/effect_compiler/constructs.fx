#define K 0.5
struct O { float4 c : COLOR0; };
float4x4 M; float2 offs[2] < string ConvertPixelsToTexels = "p"; > = {1, 2, 3, 4};
static const float w[2] = {0.25, 0.75};
texture t; sampler s = sampler_state { Texture = (t); AddressU = WRAP; MinFilter = LINEAR; };
float f(float x, out float y) { y = x * 2; if (x > K) return sin(x); return cos(x); }
O PS(float2 a : TEXCOORD0, float2 b : TEXCOORD1, uniform int n) {
    O o; float y; float4 c = tex2D(s, a) * f(b.x, y);
    for (int i = 0; i < n; i++) { c.rgb += w[i] * y; c.a = c.a > 0.5 ? c.a : 1 - c.a; }
    o.c = mul(c, M) + lerp(c, saturate(c), smoothstep(0, 1, a.y));
    return o;
}
technique T < string s = "x"; > { pass P < float fScaleX = 0.5; > { PixelShader = compile ps_2_0 PS(2); AlphaBlendEnable = TRUE; SrcBlend = SRCALPHA; DestBlend = INVSRCALPHA; } }

// BlurPart: blurs the screen outside a sharp circle around the mouse.
//   g_Float_Param1   blur spread as a fraction of the screen width
//   g_Vec4_Param1    x: height / width of the screen, y: radius of the sharp circle as a fraction
//                    of the width, z: width of the soft edge (fraction of the radius), w: unused
//   g_Vec4_Param2    xy: the circle's centre (0..1 of the screen)

texture g_Textur_SRC;
texture g_Textur_ORG;
float g_time;
float g_Float_Param1 = 0.003;
float g_Float_Param2 = 0.0;
float4 g_Vec4_Param1 = {0.75, 0.2, 0.5, 0};
float4 g_Vec4_Param2 = {0.5, 0.5, 0, 0};

static const float2 kRing[8] = { 1, 0,   0.7071, 0.7071,   0, 1,   -0.7071, 0.7071,
                                 -1, 0,  -0.7071, -0.7071,  0, -1,   0.7071, -0.7071 };

sampler2D SrcSampler = sampler_state
{
    Texture = <g_Textur_SRC>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

float4 BlurPartPS(float2 uv : TEXCOORD0, float2 screen : TEXCOORD1) : COLOR0
{
    float4 sharp = tex2D(SrcSampler, uv);
    float4 sum = sharp;
    float2 spread = float2(g_Float_Param1, g_Float_Param1 / max(g_Vec4_Param1.x, 0.0001));
    for (int i = 0; i < 8; i++)
        sum += tex2D(SrcSampler, uv + kRing[i] * spread);
    float4 blurred = sum / 9.0;
    float2 d = screen - g_Vec4_Param2.xy;
    d.y *= g_Vec4_Param1.x;
    float radius = max(g_Vec4_Param1.y, 0.0001);
    float amount = smoothstep(radius * (1.0 - saturate(g_Vec4_Param1.z)), radius, length(d));
    return lerp(sharp, blurred, amount);
}

technique RenderPost
{
    pass P0
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 BlurPartPS();
    }
}

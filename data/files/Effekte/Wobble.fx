// Wobble: shifts the image in waves, like air over hot sand.
//   g_Float_Param1   amplitude as a fraction of the screen width
//   g_Vec4_Param1    x, y: wave speed (radians a second) across and down; z, w: waves per screen

texture g_Textur_SRC;
texture g_Textur_ORG;
float g_time;
float g_Float_Param1 = 0.01;
float g_Float_Param2 = 0.0;
float4 g_Vec4_Param1 = {2, 3, 4, 3};
float4 g_Vec4_Param2 = {0, 0, 0, 0};

static const float kTwoPi = 6.2831853;

sampler2D SrcSampler = sampler_state
{
    Texture = <g_Textur_SRC>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

float4 WobblePS(float2 uv : TEXCOORD0, float2 screen : TEXCOORD1) : COLOR0
{
    float2 offset;
    offset.x = sin(screen.y * g_Vec4_Param1.w * kTwoPi + g_time * g_Vec4_Param1.x);
    offset.y = cos(screen.x * g_Vec4_Param1.z * kTwoPi + g_time * g_Vec4_Param1.y);
    return tex2D(SrcSampler, uv + offset * g_Float_Param1);
}

technique RenderPost
{
    pass P0
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 WobblePS();
    }
}

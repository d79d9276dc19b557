// Blur: a 3 x 3 Gaussian blur (weights 1-2-1) of the source image, faded in over the original.
//   g_Float_Param1   strength: 0 shows the source unchanged, 1 fully blurred
//   g_Float_Param2   spread: the distance of the outer taps in pixels (1 = neighbouring pixels)

texture g_Textur_SRC;
texture g_Textur_ORG;
float g_time;
float g_Float_Param1 = 1.0;
float g_Float_Param2 = 1.0;
float4 g_Vec4_Param1 = {1, 1, 1, 1};
float4 g_Vec4_Param2 = {0, 0, 0, 0};

// Tap offsets in pixels; the engine converts them into texels for the back buffer's size.
float2 g_avTapPixels[9] = { -1, -1,   0, -1,   1, -1,
                            -1,  0,   0,  0,   1,  0,
                            -1,  1,   0,  1,   1,  1 };
float2 g_avTaps[9] < string ConvertPixelsToTexels = "g_avTapPixels"; >;

static const float kWeights[9] = { 0.0625, 0.125, 0.0625,
                                   0.125,  0.25,  0.125,
                                   0.0625, 0.125, 0.0625 };

sampler2D SrcSampler = sampler_state
{
    Texture = <g_Textur_SRC>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = NONE;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

float4 BlurPS(float2 uv : TEXCOORD0) : COLOR0
{
    float4 sum = 0;
    [unroll] for (int i = 0; i < 9; i++)
    {
        sum += tex2D(SrcSampler, uv + g_avTaps[i] * g_Float_Param2) * kWeights[i];
    }
    float4 source = tex2D(SrcSampler, uv);
    return lerp(source, sum, saturate(g_Float_Param1));
}

technique RenderPost
{
    pass P0
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 BlurPS();
        AlphaBlendEnable = FALSE;
    }
}

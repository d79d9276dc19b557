// Downsample: halves the image in both directions (a 2 x 2 box filter), for blur and bloom
// chains that work on a smaller image. The pass annotations scale the quad to half size.

texture g_Textur_SRC;
texture g_Textur_ORG;
float g_time;
float g_Float_Param1 = 1.0;
float g_Float_Param2 = 0.0;
float4 g_Vec4_Param1 = {0, 0, 0, 0};
float4 g_Vec4_Param2 = {0, 0, 0, 0};

// Four taps between the texels of each 2 x 2 block, in pixels of the full image.
float2 g_avBoxPixels[4] = { -0.5, -0.5,   0.5, -0.5,   -0.5, 0.5,   0.5, 0.5 };
float2 g_avBox[4] < string ConvertPixelsToTexels = "g_avBoxPixels"; >;

sampler2D SrcSampler = sampler_state
{
    Texture = <g_Textur_SRC>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

float4 DownsamplePS(float2 uv : TEXCOORD0) : COLOR0
{
    float4 sum = 0;
    for (int i = 0; i < 4; i++)
        sum += tex2D(SrcSampler, uv + g_avBox[i]);
    return sum * 0.25;
}

technique RenderPost
<
    string Description = "half-size box downsample";
>
{
    pass Half < float fScaleX = 0.5; float fScaleY = 0.5; >
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 DownsamplePS();
    }
}

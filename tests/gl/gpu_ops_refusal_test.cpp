// Every GPU operation that selects a render target, with each of its targets and each of its own
// textures refused in turn: it answers false, draws nothing from there on (the target that was
// current before it keeps its picture), leaves nothing alive, and leaves its destination as it was
// unless it had already drawn there as a step of its own. Also: a texture the host makes without
// pixels holds the poison colour, so a copy of a texture no pass drew shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gpu/GPUProcessors.h"
#include "gpu_ops_support.h"

namespace {

using namespace GPUProcessors;

class RefusalOps : public opstest::OpsTest {};
EASEL_OPS_SUITE(RefusalOps);

struct OpRow {
    const char* name;
    std::function<bool(GPUHelper*, const TextureParams& a, const TextureParams& b, const TextureParams& dst)> run;
    int dstWidth = 0;  // 0: the sources' size
    int dstHeight = 0;
};

const float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
const float kKernel[9] = {0.1f, 0.1f, 0.1f, 0.1f, 0.2f, 0.1f, 0.1f, 0.1f, 0.1f};

const OpRow kOps[] = {
    {"copy", [](GPUHelper* g, auto& a, auto&, auto& d) { return CCopy(g).Process(a, d); }},
    {"resize", [](GPUHelper* g, auto& a, auto&, auto& d) { return CResize(g).Process(a, d); }},
    {"blur", [](GPUHelper* g, auto& a, auto&, auto& d) { return CBlur(g).Process(a, d, 3, 3, nullptr, false); }},
    {"bilateral",
     [](GPUHelper* g, auto& a, auto&, auto& d) {
         return CBilateralFast(g).ProcessDirection(a, d, 5, 0.3f, 0.5f, CBilateralFast::kHorizontal);
     }},
    {"smooth", [](GPUHelper* g, auto& a, auto&, auto& d) { return CSmooth(g).Process(a, d, 1, 0.5f, 0.11f, 0, false); }},
    {"blend", [](GPUHelper* g, auto& a, auto& b, auto& d) { return CBlend(g).Process(a, b, d, CBlend::kScreen, false); }},
    {"clamp", [](GPUHelper* g, auto& a, auto&, auto& d) { return CClamp(g).Process(a, d, 0.2f, 0.8f); }},
    {"colour twist", [](GPUHelper* g, auto& a, auto&, auto& d) { return CColorTwist(g).Process(a, d, kIdentity); }},
    {"combine", [](GPUHelper* g, auto& a, auto& b, auto& d) { return CCombine(g).Process(a, b, d, 0.5f, 0.5f, 0, 1); }},
    {"mix", [](GPUHelper* g, auto& a, auto& b, auto& d) { return CMix(g).Process(a, b, d, 0.25f); }},
    {"filter", [](GPUHelper* g, auto& a, auto&, auto& d) { return CFilter(g).Process(a, d, 3, 3, kKernel, 1, 1); }},
    {"3 x 3 filter", [](GPUHelper* g, auto& a, auto&, auto& d) { return CFilter3x3(g).Process(a, d, kKernel, false); }},
    {"histogram",
     [](GPUHelper* g, auto& a, auto&, auto& d) { return CHistogram(g).ProcessGPU(a, d, CHistogram::kAll, 16); }, 16, 1},
    {"segment tree", [](GPUHelper* g, auto& a, auto&, auto& d) { return CSegmentTree(g).Process(a, d); }},
    {"dilation",
     [](GPUHelper* g, auto& a, auto&, auto& d) {
         return CDilateEllipseFast(g).Process(a, d, 6, false, false, true, nullptr, nullptr);
     }},
    {"dilation through a smaller picture",
     [](GPUHelper* g, auto& a, auto&, auto& d) {
         return CDilateEllipseFast(g).ProcessResize(a, d, 30, false, false, true, nullptr, nullptr);
     }},
};

TEST_P(RefusalOps, EveryRefusedTargetOrTextureFailsTheOperationAndDrawsNothingMore) {
    const int width = 12, height = 9;
    const opstest::Image first = opstest::Patterned(width, height, kPixelFormatBGRA8, 3);
    const opstest::Image second = opstest::Patterned(width, height, kPixelFormatBGRA8, 5);
    const opstest::Image bystanderPicture = opstest::Patterned(width, height, kPixelFormatBGRA8, 9);
    for (const OpRow& op : kOps) {
        SCOPED_TRACE(op.name);
        TextureParams a = Texture(first), b = Texture(second), bystander = Texture(bystanderPicture);
        const std::vector<unsigned char> bystanderBytes = Read(bystander);
        const opstest::Image dstPicture = opstest::Patterned(op.dstWidth ? op.dstWidth : width,
                                                             op.dstHeight ? op.dstHeight : height, kPixelFormatBGRA8, 7);
        // One run that succeeds, to count its requests.
        int targets = 0, textures = 0;
        {
            TextureParams dst = Texture(dstPicture);
            const size_t log = hostGL->TargetRequests().size();
            const int textureRequests = hostGL->TextureRequests();
            ASSERT_TRUE(Run(dst, [&] { return op.run(&helper, a, b, dst); }));
            textures = hostGL->TextureRequests() - textureRequests;
            targets = static_cast<int>(hostGL->TargetRequests().size() - log);
            helper.FreeTexture(dst);
        }
        ASSERT_GT(targets, 0);
        for (bool refuseTexture : {false, true})
            for (int k = 1; k <= (refuseTexture ? textures : targets); ++k) {
                SCOPED_TRACE((refuseTexture ? "texture " : "render target ") + std::to_string(k));
                TextureParams dst = Texture(dstPicture);
                const std::vector<unsigned char> dstBytes = Read(dst);
                ASSERT_TRUE(helper.SetRenderTarget(&bystander));
                const size_t log = hostGL->TargetRequests().size();
                if (refuseTexture)
                    hostGL->FailTexture(k);
                else
                    hostGL->FailRenderTarget(k);
                EXPECT_FALSE(Run(dst, [&] { return op.run(&helper, a, b, dst); }));
                hostGL->FailTexture(0);
                hostGL->FailRenderTarget(0);
                EXPECT_EQ(Read(bystander), bystanderBytes) << "drawn into the target that was current";
                // The targets the operation had before it stopped: none after a refused one.
                std::vector<const IGLTexture*> selected(hostGL->TargetRequests().begin() + static_cast<ptrdiff_t>(log),
                                                        hostGL->TargetRequests().end());
                if (!refuseTexture) {
                    EXPECT_EQ(selected.size(), static_cast<size_t>(k)) << "a target selected after the refusal";
                    selected.resize(std::min(selected.size(), static_cast<size_t>(k - 1)));
                }
                if (std::find(selected.begin(), selected.end(), dst.pTexture) == selected.end()) {
                    EXPECT_EQ(Read(dst), dstBytes) << "the destination changed before the operation drew there";
                }
                helper.FreeTexture(dst);
            }
        helper.FreeTexture(a);
        helper.FreeTexture(b);
        helper.FreeTexture(bystander);
    }
}

TEST_P(RefusalOps, ATextureMadeWithoutPixelsIsPoisoned) {
    for (PixelFormat format : {kPixelFormatBGRA8, kPixelFormatARGB32F}) {
        SCOPED_TRACE(format);
        TextureParams blank;
        ASSERT_TRUE(helper.CreateTexture(blank, 5, 4, format));
        TextureParams dst = Texture(format, 5, 4, 0.0f);
        ASSERT_TRUE(Run(dst, [&] { return CCopy(gpu()).Process(blank, dst); }));
        unsigned char poison[16];
        host::PoisonColour(format, poison);
        const std::vector<unsigned char> copied = Read(dst);
        const size_t texel = static_cast<size_t>(host::TexelBytes(format));
        for (size_t at = 0; at < copied.size(); at += texel)
            ASSERT_TRUE(std::equal(poison, poison + texel, copied.begin() + static_cast<ptrdiff_t>(at)))
                << "texel " << at / texel;
        EXPECT_TRUE(std::any_of(poison, poison + texel, [](unsigned char c) { return c != 0; }));
        helper.FreeTexture(blank);
        helper.FreeTexture(dst);
    }
}

}  // namespace

// The extension probe: whole-word matching, what the probe stores on Mesa, and what is left when
// there is nothing to probe.
#include <gtest/gtest.h>

#include <cstring>

#include "GLTestSupport.h"
#include "gpu/GPUHelper.h"

namespace {

// Checks the extension matcher and the entry-point lookup by themselves, then the record that
// InitExtensions fills from a live context, and last a helper that takes its record from a fake
// one. The probing tests first fill the record with 0xFF, so a flag the probe did not write would
// still read as set. ProbeHelper derives from ARBHelper to reach that record.
struct ProbeHelper : ARBHelper {
    using ARBHelper::CopyRecord;
    // This overwrites the entry points as well as the flags, so nothing may be called through the
    // record until a probe has replaced them.
    void FillEveryByte() { std::memset(&m_ARB, 0xFF, sizeof m_ARB); }
};

struct MatchCase {
    const char* list;
    const char* name;
    bool found;
};

TEST(ExtensionMatching, OnlyWholeWordsCount) {
    // With the longer name first, a search for GL_ARB_foo meets it at offset 0, where an
    // underscore follows, and has to go on to the whole word at offset 15.
    const char* list = "GL_ARB_foo_bar GL_ARB_foo GL_EXT_x";
    const MatchCase cases[] = {
        {list, "GL_ARB_foo", true},        // found after passing over the longer name
        {list, "GL_ARB_foo_bar", true},    // at the start
        {list, "GL_EXT_x", true},          // at the end
        {list, "GL_ARB_fo", false},        // a prefix of listed names only
        {list, "ARB_foo", false},          // a suffix of a listed name
        {list, "GL_EXT_x GL", false},
        {"GL_EXT_blend_color", "GL_EXT_blend", false},
        {"GL_A  GL_B", "GL_B", true},
        {list, "", false},
        {list, nullptr, false},
        {nullptr, "GL_ARB_foo", false},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(ARBHelper::ExtensionListContains(c.list, c.name), c.found)
            << "'" << (c.name ? c.name : "(null)") << "' in '" << (c.list ? c.list : "(null)") << "'";
}

TEST(ExtensionLookup, EntryPointsResolveByName) {
    EXPECT_NE(ARBHelper::GetProcAddress("glDrawArraysInstancedARB"), nullptr);
    EXPECT_EQ(ARBHelper::GetProcAddress("glNoSuchEntryPointAtAll"), nullptr);
    EXPECT_EQ(ARBHelper::GetProcAddress(nullptr), nullptr);
}

using ExtensionProbe = gltest::GLTest;

TEST_F(ExtensionProbe, StoresWhatTheContextListsAndOverwritesEveryFlag) {
    ProbeHelper probe;
    probe.FillEveryByte();  // nothing copied earlier may survive the probe
    ASSERT_TRUE(probe.InitExtensions());

    const std::string listed = context->Extensions();
    // These flags depend on one listed name each and are compared with the context's own list, so
    // the loop holds whether or not a driver offers the extension. Flags with other rules are
    // checked one by one below.
    const struct {
        ARBExtension flag;
        const char* name;
    } plain[] = {
        {kARB_shader_objects, "GL_ARB_shader_objects"},
        {kEXT_framebuffer_object, "GL_EXT_framebuffer_object"},
        {kARB_multitexture, "GL_ARB_multitexture"},
        {kEXT_blend_color, "GL_EXT_blend_color"},
        {kEXT_blend_minmax, "GL_EXT_blend_minmax"},
        {kEXT_blend_func_separate, "GL_EXT_blend_func_separate"},
        {kEXT_blend_equation_separate, "GL_EXT_blend_equation_separate"},
        {kEXT_framebuffer_blit, "GL_EXT_framebuffer_blit"},
        {kEXT_framebuffer_multisample, "GL_EXT_framebuffer_multisample"},
        {kARB_occlusion_query, "GL_ARB_occlusion_query"},
        {kARB_pixel_buffer_object, "GL_ARB_pixel_buffer_object"},
        {kARB_vertex_buffer_object, "GL_ARB_vertex_buffer_object"},
        {kARB_vertex_program, "GL_ARB_vertex_program"},
        {kATI_meminfo, "GL_ATI_meminfo"},
        {kNVX_gpu_memory_info, "GL_NVX_gpu_memory_info"},
        {kARB_half_float_vertex, "GL_ARB_half_float_vertex"},
    };
    for (const auto& p : plain)
        EXPECT_EQ(probe.Has(p.flag), ARBHelper::ExtensionListContains(listed.c_str(), p.name)) << p.name;

    // The fill set this flag too, so false shows that the probe writes it.
    EXPECT_FALSE(probe.Has(kARB_unused_flag));
    // Mesa lists no geometry extension; its 4.5 context runs geometry stages all the same.
    EXPECT_TRUE(probe.Has(kEXT_geometry_shader4));
    EXPECT_EQ(probe.Has(kARB_draw_instanced), ARBHelper::ExtensionListContains(listed.c_str(), "GL_ARB_draw_instanced"));
    // The equality above would also hold if the extension were missing on both sides; this line
    // requires it.
    EXPECT_TRUE(probe.Has(kARB_draw_instanced));
    EXPECT_NE(probe.Record().pglDrawArraysInstancedARB, nullptr);
    EXPECT_NE(probe.Record().pglDrawElementsInstancedARB, nullptr);
    // Two conditions decide the timer flag, a listed name and a resolved entry point; it stays
    // clear if either is missing.
    EXPECT_EQ(probe.Has(kEXT_timer_query), probe.Record().pglGetQueryObjecti64vEXT != nullptr &&
                                               ARBHelper::ExtensionListContains(listed.c_str(), "GL_EXT_timer_query"));
    // The host's own bytes are copied, never probed.
    EXPECT_EQ(probe.Record().bHostBytes[0], 0xFF);
}

TEST_F(ExtensionProbe, WithoutACurrentContextNoFlagIsLeftSet) {
    ProbeHelper probe;
    probe.FillEveryByte();
    ASSERT_TRUE(context->ReleaseCurrent());
    // The answer is kept in a local so that the context is current again before anything is
    // checked.
    const bool ok = probe.InitExtensions();
    ASSERT_TRUE(context->MakeCurrent());
    EXPECT_FALSE(ok);
    for (int f = 0; f < kARBExtensionCount; ++f)
        EXPECT_FALSE(probe.Has(static_cast<ARBExtension>(f))) << "flag " << f;
    // A pointer left over from the fill would be non-null and look callable, so the entry points
    // must be cleared along with the flags.
    EXPECT_EQ(probe.Record().pglDrawArraysInstancedARB, nullptr);
    EXPECT_EQ(probe.Record().pglGetQueryObjecti64vEXT, nullptr);
}

TEST(ExtensionRecord, AContextWithoutARecordLeavesEveryFlagClear) {
    gltest::FakeContext context;
    gltest::FakeHostGL host;
    // Setting all the flags gives the second SetParams below something to clear.
    std::memset(context.record.bFlags, 1, sizeof context.record.bFlags);
    GPUHelper helper;

    helper.SetParams(&host, &context);
    EXPECT_TRUE(helper.Has(kEXT_geometry_shader4));
    // The comparison covers the whole struct, entry points and host bytes included, not just the
    // flags.
    EXPECT_EQ(std::memcmp(&helper.Record(), &context.record, sizeof context.record), 0) << "copied whole";

    // The same helper is used again, so flags kept from the first call would show up in the loop
    // below.
    context.hasRecord = false;
    helper.SetParams(&host, &context);
    for (int f = 0; f < kARBExtensionCount; ++f)
        EXPECT_FALSE(helper.Has(static_cast<ARBExtension>(f))) << "flag " << f;
    helper.ClearParams();
}

}  // namespace

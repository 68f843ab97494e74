/*
 * Checks SafeDrawing, which takes SVG text and returns only what of it may reach the renderer. It
 * runs a table of input and expected output pairs, and checks that it throws MetafileRefused for a
 * drawing nested too deep or one that cannot be read, with a message that starts with the stated
 * reason. Each table row carries its own reason, which is printed when its comparison fails, so
 * one loop covers every case.
 */
#include "platform/metafile/MetafileSvg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: why names the rule the row shows and goes into the failure message,
// drawing is the input, and kept is the exact text SafeDrawing must return. The comparison is of
// whole strings, so attribute order and the self-closing form of an emptied element matter too.
struct Rewrite {
    const char* why;
    std::string drawing;
    std::string kept;
};

// Hostile drawings as a metafile library could be made to write them, and what of each
// reaches the renderer: drawing elements and references to elements of the drawing only.
const std::vector<Rewrite> kRewrites = {
    {"a plain drawing passes as it is",
     R"svg(<svg width="4" height="2"><rect x="0" y="0" width="2" height="2" fill="red"/></svg>)svg",
     R"svg(<svg width="4" height="2"><rect x="0" y="0" width="2" height="2" fill="red"/></svg>)svg"},
    {"a style's reference of a file goes, its other declarations stay",
     R"svg(<svg><rect style="fill:url(file:///etc/passwd);stroke:red"/></svg>)svg",
     R"svg(<svg><rect style="stroke:red"/></svg>)svg"},
    {"a paint of an address goes", R"svg(<svg><rect fill="url(http://example.com/p.svg#g)" stroke="blue"/></svg>)svg",
     R"svg(<svg><rect stroke="blue"/></svg>)svg"},
    {"a clip of another file goes", R"svg(<svg><g clip-path="url(/some/file#d)"><rect/></g></svg>)svg",
     "<svg><g><rect/></g></svg>"},
    {"references to the drawing's own elements stay, however quoted",
     R"svg(<svg><clipPath id="c1"><rect/></clipPath><g clip-path="url(#c1)" style="fill: url( '#g.2' )"><rect/></g></svg>)svg",
     R"svg(<svg><clipPath id="c1"><rect/></clipPath><g clip-path="url(#c1)" style="fill: url( '#g.2' )"><rect/></g></svg>)svg"},
    {"a reference in capitals is a reference",
     R"svg(<svg><rect fill="URL(file:x)" style="stroke:Url(http://a/)"/></svg>)svg",
     R"svg(<svg><rect style=""/></svg>)svg"},
    {"a name that is not one of the drawing's goes", R"svg(<svg><rect fill="url(#a b)" stroke="url(#)"/></svg>)svg",
     "<svg><rect/></svg>"},
    {"a declaration that could hide a reference goes",
     R"svg(<svg><rect style="fill:u\72l(file:x);stroke:ur/**/l(file:y);opacity:0.5"/></svg>)svg",
     R"svg(<svg><rect style="opacity:0.5"/></svg>)svg"},
    {"the base names are resolved against goes",
     R"svg(<svg xml:base="file:///tmp/"><g xml:base="http://example.com/"><rect/></g></svg>)svg",
     "<svg><g><rect/></g></svg>"},
    {"an element that uses another file goes with what it holds",
     R"svg(<svg><use xlink:href="other.svg#x"/><use xlink:href="#x"/><use href="http://a/b#c"><rect/></use></svg>)svg",
     R"svg(<svg><use xlink:href="#x"/></svg>)svg"},
    {"a picture named by a file goes, even as '#name'",
     R"svg(<svg><image xlink:href="photo.png" width="1" height="1"/><image xlink:href="#b"/></svg>)svg", "<svg/>"},
    {"style sheets, scripts and foreign content go with everything inside",
     R"svg(<svg><style>@import url(x.css);</style><script>alert(1)</script><foreignObject><div/></foreignObject><rect/></svg>)svg",
     "<svg><rect/></svg>"},
    {"an entity of the document type is not read",
     R"svg(<!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/passwd">]><svg><text>a&x;b</text></svg>)svg",
     "<svg><text>ab</text></svg>"},
};

// Every row goes through SafeDrawing and is compared with EXPECT_EQ rather than an assertion, so
// one failing row does not hide the rows after it.
TEST(SafeDrawing, KeepsOnlyDrawingElementsAndReferencesWithinTheDrawing)
{
    for (const Rewrite& rewrite : kRewrites)
        EXPECT_EQ(SafeDrawing(rewrite.drawing).toStdString(), rewrite.kept) << rewrite.why;
}

TEST(SafeDrawing, RefusesWhatTheRendererCannotBear)
{
    // 300 nested g elements inside the outer svg make 301 levels, past the 256 the expected
    // message names. The closing tags all match, so depth is the only thing that can be refused.
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<g>";
    for (int i = 0; i < 300; ++i)
        deep += "</g>";
    // Each pair is an input and the start of the message it must be refused with. The second input
    // leaves rect unclosed before </svg>, so it cannot be read as XML.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"<svg>" + deep + "</svg>", "its drawing nests more than 256 levels deep"},
        {"<svg><rect></svg>", "its drawing cannot be read"},
    };
    for (const auto& [drawing, reason] : refused) {
        try {
            SafeDrawing(drawing);
            // Reaching this line means SafeDrawing returned instead of throwing, and the reason
            // printed names the refusal that was missed.
            ADD_FAILURE() << reason;
        } catch (const MetafileRefused& error) {
            // Only the start of the message is compared, so whatever follows the reason may vary.
            EXPECT_TRUE(std::string(error.what()).starts_with(reason)) << error.what();
        }
    }
}

} // namespace

// The scene file inspector, orbit-brninfo, on a sample scene file.
#include <gtest/gtest.h>

#include "tests/brn_sample.h"
#include "tests/e2e.h"
#include "tests/run_tool.h"

TEST_F(BrnTest, InspectorPrintsTheSceneAsJson) {
  Write("I.BRN", Write_BRN(SampleScene()));
  // The path is single-quoted for the shell; dir_ is the fixture's fresh machine, whose Scenes
  // folder SetUp created.
  ToolResult r = RunTool(BuildDir() + "/orbit-brninfo '" + dir_ + "/Scenes/I.BRN'");
  ASSERT_EQ(r.code, 0) << r.out;
  // The JSON lists meshes in file order with parents by name (null for the root Ground), while
  // order gives the hierarchy order; the texture path keeps the double slash, and Sign's material,
  // which names no texture, gets null.
  EXPECT_EQ(r.out,
            "{\"start\":0,\"end\":200,\"meshes\":["
            "{\"name\":\"Ground\",\"verts\":25,\"faces\":32,\"materials\":[{\"name\":\"Stone\",\"rgb\":[120,110,90],"
            "\"flags\":4,\"texture\":\"Textures//stone.gif\"}],\"keys\":1,\"parent\":null},"
            "{\"name\":\"Tower\",\"verts\":16,\"faces\":28,\"materials\":[{\"name\":\"Glass\",\"rgb\":[200,200,200],"
            "\"flags\":52,\"texture\":\"Textures//stone.gif\"}],\"keys\":3,\"parent\":\"Ground\"},"
            "{\"name\":\"Sign\",\"verts\":40,\"faces\":60,\"materials\":[{\"name\":\"Red\",\"rgb\":[255,0,0],"
            "\"flags\":4,\"texture\":null}],\"keys\":0,\"parent\":\"Tower\"}],"
            "\"omnis\":[{\"name\":\"Lamp\",\"rgb\":[255,200,100],\"keys\":1}],"
            "\"camera\":{\"target\":\"Tower\",\"keys\":2},\"order\":[\"Ground\",\"Tower\",\"Sign\",\"Lamp\"]}\n");
  // none.brn is never written, so the inspector fails to open it and exits with 1.
  ToolResult bad = RunTool(BuildDir() + "/orbit-brninfo '" + dir_ + "/Scenes/none.brn'");
  EXPECT_EQ(bad.code, 1);
}

"""Renders one layer at a time from an SVG whose top-level groups are the pieces, by their id."""
import copy
import xml.etree.ElementTree as ET

from .common import render_svg

SVG_NS = "http://www.w3.org/2000/svg"
ET.register_namespace("", SVG_NS)


class LayeredSvg:
    def __init__(self, path):
        self.tree = ET.parse(path)
        root = self.tree.getroot()
        self.layers = [g.get("id") for g in root if g.tag == "{%s}g" % SVG_NS and g.get("id")]

    def render(self, layer_id, width, height, params=None):
        """The whole canvas at width x height pixels with only `layer_id` shown. `params` replaces
        $name placeholders in attribute values (used for drawings that move frame by frame)."""
        if layer_id not in self.layers:
            raise KeyError("no layer '%s' in the drawing" % layer_id)
        root = copy.deepcopy(self.tree.getroot())
        for g in list(root):
            if g.tag == "{%s}g" % SVG_NS and g.get("id") and g.get("id") != layer_id:
                root.remove(g)
        text = ET.tostring(root, encoding="unicode")
        for key, value in (params or {}).items():
            text = text.replace("$" + key, str(value))
        return render_svg(text, width, height)

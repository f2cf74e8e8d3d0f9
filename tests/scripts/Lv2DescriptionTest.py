#!/usr/bin/env python3
"""The LV2 bundle's description: source/Lv2Description.cmake on a description as the framework writes it, and
scripts/check-lv2-description on small made-up bundles (it runs the real lv2_validate, sordi and lilv)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DESCRIBE = os.path.join(ROOT, "source", "Lv2Description.cmake")
CHECK = os.path.join(ROOT, "scripts", "check-lv2-description")
URI = "urn:example:tesserix-check"

MANIFEST = """@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .

<urn:example:tesserix-check>
\ta lv2:Plugin ;
\tlv2:binary <libExample.so> ;
\trdfs:seeAlso <dsp.ttl> .
"""

# As the framework writes it: a float, a choice of three (its scale points from 0 to 1, the host's normalised
# value), and an integer with too many steps for scale points.
FRAMEWORK_DSP = """@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .
@prefix doap:  <http://usefulinc.com/ns/doap#> .
@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix patch: <http://lv2plug.in/ns/ext/patch#> .
@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .
@prefix plug:  <urn:example:tesserix-check:> .
@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .
@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .

plug:Gain
\ta lv2:Parameter ;
\trdfs:label "Gain" ;
\tpg:group plug:paramgroup_main ;
\trdfs:range atom:Float ;
\tlv2:default 0 ;
\tlv2:minimum -90 ;
\tlv2:maximum 10 .

plug:Transport
\ta lv2:Parameter ;
\trdfs:label "Transport" ;
\tpg:group plug:paramgroup_main ;
\trdfs:range atom:Float ;
\tlv2:default 0 ;
\tlv2:minimum 0 ;
\tlv2:maximum 2\t ;
\tlv2:portProperty lv2:enumeration ;
\tlv2:scalePoint [
\t\trdfs:label "Stop" ;
\t\trdf:value 0 ;
\t], [
\t\trdfs:label "Pause" ;
\t\trdf:value 0.5 ;
\t], [
\t\trdfs:label "Play" ;
\t\trdf:value 1 ;
\t] .

plug:Cue
\ta lv2:Parameter ;
\trdfs:label "Cue" ;
\tpg:group plug:paramgroup_main ;
\trdfs:range atom:Float ;
\tlv2:default 900 ;
\tlv2:minimum 900 ;
\tlv2:maximum 3000 .

plug:paramgroup_main
\ta pg:Group ;
\tlv2:symbol "paramgroup_main" ;
\tlv2:name "Main" .

<urn:example:tesserix-check>
\ta lv2:Plugin ;
\tdoap:name "Example" ;
\tpatch:writable
\t\tplug:Gain ,
\t\tplug:Transport ,
\t\tplug:Cue ;
\tpatch:readable
\t\tplug:Gain ,
\t\tplug:Transport ,
\t\tplug:Cue .
"""


def write_bundle(folder, dsp):
    os.makedirs(folder, exist_ok=True)
    for name, text in (("manifest.ttl", MANIFEST), ("dsp.ttl", dsp)):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)


def describe(folder, integer_parameters="Cue", plugin_class="lv2:SpatialPlugin"):
    """Runs the description step on the bundle folder and returns (exit status, output)."""
    done = subprocess.run(["cmake", f"-DBUNDLE={folder}", f"-DURI={URI}", f"-DPLUGIN_CLASS={plugin_class}",
                           f"-DINTEGER_PARAMETERS={integer_parameters}", "-P", DESCRIBE],
                          capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def check(folder, *options):
    done = subprocess.run([sys.executable, CHECK, *options, folder], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def statement(text, subject):
    """The statement of `plug:<subject>` in a description."""
    return re.search(r"^plug:" + subject + r"\n.*?\.\n", text, re.MULTILINE | re.DOTALL).group(0)


class BundleTestCase(unittest.TestCase):
    """A bundle of the framework's description in a temporary folder."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.bundle = os.path.join(self.tmp.name, "Example.lv2")
        write_bundle(self.bundle, FRAMEWORK_DSP)

    def tearDown(self):
        self.tmp.cleanup()

    def dsp(self):
        with open(os.path.join(self.bundle, "dsp.ttl"), encoding="utf-8") as f:
            return f.read()


class Lv2DescriptionTest(BundleTestCase):
    def test_choices_take_their_own_values_and_integers_are_marked(self):
        status, output = describe(self.bundle)
        self.assertEqual(status, 0, output)
        text = self.dsp()
        transport = statement(text, "Transport")
        self.assertEqual(re.findall(r"rdf:value (\S+) ;", transport), ["0", "1", "2"])
        self.assertEqual(re.findall(r'rdfs:label "(\w+)"', transport), ["Transport", "Stop", "Pause", "Play"])
        self.assertIn("rdfs:range atom:Int ;", transport)
        self.assertNotIn("lv2:portProperty", transport)
        self.assertIn("rdfs:range atom:Int ;", statement(text, "Cue"))
        self.assertIn("rdfs:range atom:Float ;", statement(text, "Gain"))
        self.assertIn("<urn:example:tesserix-check>\n\ta lv2:SpatialPlugin , doap:Project ;\n", text)

        # Run again (every build does): nothing changes.
        status, output = describe(self.bundle)
        self.assertEqual(status, 0, output)
        self.assertEqual(self.dsp(), text)

        status, output = check(self.bundle)
        self.assertEqual(status, 0, output)

    def test_descriptions_it_cannot_place_stop_the_build(self):
        cases = [
            # (what, replacement in the framework's text, integer parameters, plug-in class, what the message says)
            ("a named parameter that is missing", None, "Cue,Level", "lv2:SpatialPlugin", "no parameter Level"),
            ("more scale points than values", ("\tlv2:maximum 2\t ;", "\tlv2:maximum 3\t ;"), "Cue",
             "lv2:SpatialPlugin", "3 scale points for the 4 integers"),
            ("an integer parameter with a fractional bound", ("\tlv2:maximum 3000 .", "\tlv2:maximum 3000.5 ."),
             "Cue", "lv2:SpatialPlugin", "lv2:maximum is 3000.5"),
            ("the bare plug-in class", None, "Cue", "lv2:Plugin", "not a class such as lv2:SpatialPlugin"),
            ("a class of another vocabulary", None, "Cue", "doap:Project", "not a class such as lv2:SpatialPlugin"),
        ]
        for what, replace, integers, plugin_class, message in cases:
            with self.subTest(what):
                if replace is not None:
                    self.assertIn(replace[0], FRAMEWORK_DSP)
                dsp = FRAMEWORK_DSP if replace is None else FRAMEWORK_DSP.replace(*replace)
                write_bundle(self.bundle, dsp)
                status, output = describe(self.bundle, integers, plugin_class)
                self.assertNotEqual(status, 0)
                self.assertIn(message, " ".join(output.split()))


class CheckLv2DescriptionTest(BundleTestCase):
    def setUp(self):
        super().setUp()
        status, output = describe(self.bundle)
        self.assertEqual(status, 0, output)
        self.described = self.dsp()

    def test_a_described_bundle_passes(self):
        status, output = check(self.bundle)
        self.assertEqual(status, 0, output)
        self.assertEqual(output, "")

    def test_faults_fail_and_are_named(self):
        cases = [
            # (what, text replaced in the described bundle, by what, what the message says)
            ("a scale point outside the range", "rdf:value 2 ;", "rdf:value 3 ;",
             "Transport: scale point \"Play\" = 3 lies outside 0 to 2"),
            ("scale points from 0 to 1 on a range from 0 to 2", "rdf:value 2 ;", "rdf:value 0.5 ;",
             "Transport: its values are integers, but scale point \"Play\" = 0.5"),
            ("a choice that takes floats", "rdfs:label \"Transport\" ;\n\trdfs:range atom:Int ;",
             "rdfs:label \"Transport\" ;\n\trdfs:range atom:Float ;", "Transport: a parameter with scale points is "
             "a choice, but it does not take integers"),
            ("a choice missing a value", "rdf:value 2 ;", "rdf:value 1 ;",
             "Transport: scale points \"Pause\" and \"Play\" share the number 1"),
            ("a default outside the range", "lv2:default 900 ;", "lv2:default 100 ;",
             "Cue: its default 100 lies outside 900 to 3000"),
            ("a port property on a parameter, which the schemas refuse", "rdfs:label \"Cue\" ;",
             "rdfs:label \"Cue\" ;\n\tlv2:portProperty lv2:integer ;", "lv2_validate finds 1 errors"),
            # lilv takes the project for the plug-in's class: hosts list it under "Project", in whatever language.
            ("no plug-in class beside the project", "\ta lv2:SpatialPlugin , doap:Project ;",
             "\ta lv2:Plugin , doap:Project ;",
             "lilv files it under \"%s\" (<http://usefulinc.com/ns/doap#Project>), which is no LV2 plug-in class"),
            ("no class at all", "\ta lv2:SpatialPlugin , doap:Project ;", "\ta lv2:Plugin ;",
             "<urn:example:tesserix-check>: lilv files it under no class (lv2:Plugin)"),
        ]
        for what, old, new, message in cases:
            with self.subTest(what):
                self.assertIn(old, self.described)
                write_bundle(self.bundle, self.described.replace(old, new, 1))
                status, output = check(self.bundle)
                self.assertEqual(status, 1, output)
                if "%s" in message:  # a label in the language lilv picks
                    self.assertRegex(output, re.escape(message).replace("%s", '[^"]+'))
                else:
                    self.assertIn(message, output)

    def test_the_vst3_names_the_kind_of_the_class(self):
        cases = [
            # (the LV2 class, the VST3's sub-categories, what the check says: "" when it passes)
            ("lv2:SpatialPlugin", "Fx|Spatial", ""),
            ("lv2:SpatialPlugin", "Fx", 'sub-categories "Fx" name no "Spatial"'),
            ("lv2:SpatialPlugin", "Fx|Tools", 'sub-categories "Fx|Tools" name no "Spatial"'),
            # A class below one of a kind (a compressor is a dynamics processor).
            ("lv2:CompressorPlugin", "Fx|Dynamics", ""),
            ("lv2:ConverterPlugin", "Fx|Tools", ""),
        ]
        for plugin_class, categories, said in cases:
            with self.subTest(f"{plugin_class} and {categories}"):
                write_bundle(self.bundle, FRAMEWORK_DSP)
                status, output = describe(self.bundle, plugin_class=plugin_class)
                self.assertEqual(status, 0, output)
                status, output = check(self.bundle, "--vst3-categories", categories)
                self.assertEqual((status, said in output), (1 if said else 0, True), output)

    def test_a_bundle_the_validator_did_not_read_fails(self):
        # lv2_validate splits its arguments at blanks: it skips every file of this bundle and reports no error.
        spaced = os.path.join(self.tmp.name, "Example Plugin.lv2")
        shutil.copytree(self.bundle, spaced)
        status, output = check(spaced)
        self.assertEqual(status, 1, output)
        self.assertIn("lv2_validate read none of the bundle's files", output)
        self.assertIn("lv2_validate skipped", output)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])

"""Reading a fitted model's parameters out of its PMML document."""
import xml.etree.ElementTree as ET

import numpy as np

_NS = {"p": "http://www.dmg.org/PMML-3_1"}
_KERNELS = {
    "LinearKernelType": "linear",
    "PolynomialKernelType": "poly",
    "RadialBasisKernelType": "rbf",
    "SigmoidKernelType": "sigmoid",
}


def _vector_index(vector_id):
    # The document names the k-th support vector "vec" k+1.
    return int(vector_id[3:]) - 1


def read_document(document):
    """The kernel, and per machine its support vectors, coefficients, bias and sigmoid."""
    root = ET.fromstring(document)
    model = root.find("p:SupportVectorMachineModel", _NS)
    info = {"kernel": None, "gamma": None, "coef0": None, "degree": None, "machines": []}
    for tag, name in _KERNELS.items():
        k = model.find(f"p:{tag}", _NS)
        if k is not None:
            info["kernel"] = name
            for attr in ("gamma", "coef0"):
                if attr in k.attrib:
                    info[attr] = float(k.attrib[attr])
            if "degree" in k.attrib:
                info["degree"] = int(float(k.attrib["degree"]))
    vectors = model.find("p:VectorDictionary", _NS)
    info["n_vectors"] = int(vectors.attrib.get("numberOfVectors", "0"))
    for machine in model.findall("p:SupportVectorMachine", _NS):
        ids = [_vector_index(sv.attrib["vectorId"]) for sv in machine.findall("p:SupportVectors/p:SupportVector", _NS)]
        coefficients = machine.find("p:Coefficients", _NS)
        values = [float(c.attrib["value"]) for c in coefficients.findall("p:Coefficient", _NS)][: len(ids)]
        m = {"vectors": np.array(ids, dtype=np.intp), "coefficients": np.array(values),
             "bias": float(coefficients.attrib.get("absoluteValue", "0")), "paramA": None, "paramB": None}
        prob = machine.find("p:Extension/p:ProbabilityParameter", _NS)
        if prob is not None:
            m["paramA"] = float(prob.attrib["paramA"])
            m["paramB"] = float(prob.attrib["paramB"])
        info["machines"].append(m)
    return info

#!/usr/bin/python3
"""Writes the tiny segmentation models the model back end's tests load.

Each is a 1 x 1 convolution of the three colour channels followed by a sigmoid: the output
is bright where red outweighs green and blue, dark elsewhere. Run it with Debian's
python3-onnx (/usr/bin/python3) after changing it and check the written files in; tests need no python.

  salient-320.onnx   input [1, 3, 320, 320], output [1, 1, 320, 320]: what the back end accepts
  salient-288.onnx   input [1, 3, 320, 320], output cut to [1, 1, 288, 288]: the wrong size
  damaged.onnx       salient-320.onnx cut short
  hungry.onnx        salient-320.onnx with its map enlarged 128 times each way: a run would
                     take gigabytes
"""
import os

import onnx
from onnx import TensorProto, helper

HERE = os.path.dirname(os.path.abspath(__file__))


def hungry():
    weight = helper.make_tensor("weight", TensorProto.FLOAT, [1, 3, 1, 1], [8.0, -4.0, -4.0])
    bias = helper.make_tensor("bias", TensorProto.FLOAT, [1], [-1.0])
    roi = helper.make_tensor("roi", TensorProto.FLOAT, [0], [])
    scales = helper.make_tensor("scales", TensorProto.FLOAT, [4], [1.0, 1.0, 128.0, 128.0])
    graph = helper.make_graph(
        [
            helper.make_node("Conv", ["input", "weight", "bias"], ["logits"], kernel_shape=[1, 1]),
            helper.make_node("Resize", ["logits", "roi", "scales"], ["large"], mode="nearest"),
            helper.make_node("Sigmoid", ["large"], ["output"]),
        ],
        "salient_object",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 320, 320])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1, 40960, 40960])],
        initializer=[weight, bias, roi, scales],
    )
    result = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)], producer_name="corvalo-tests")
    result.ir_version = 6
    onnx.checker.check_model(result)
    return result


def model(side, kept=None):
    weight = helper.make_tensor("weight", TensorProto.FLOAT, [1, 3, 1, 1], [8.0, -4.0, -4.0])
    bias = helper.make_tensor("bias", TensorProto.FLOAT, [1], [-1.0])
    graph = helper.make_graph(
        [
            helper.make_node("Conv", ["input", "weight", "bias"], ["logits"], kernel_shape=[1, 1]),
            helper.make_node("Sigmoid", ["logits"], ["output" if kept is None else "matte"]),
        ]
        + ([] if kept is None else [helper.make_node("Slice", ["matte", "starts", "ends", "axes"], ["output"])]),
        "salient_object",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, side, side])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1, kept or side, kept or side])],
        initializer=[weight, bias]
        + ([] if kept is None else [
            helper.make_tensor("starts", TensorProto.INT64, [2], [0, 0]),
            helper.make_tensor("ends", TensorProto.INT64, [2], [kept, kept]),
            helper.make_tensor("axes", TensorProto.INT64, [2], [2, 3]),
        ]),
    )
    result = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)], producer_name="corvalo-tests")
    result.ir_version = 6
    onnx.checker.check_model(result)
    return result


def main():
    good = model(320).SerializeToString()
    with open(os.path.join(HERE, "salient-320.onnx"), "wb") as f:
        f.write(good)
    with open(os.path.join(HERE, "salient-288.onnx"), "wb") as f:
        f.write(model(320, kept=288).SerializeToString())
    with open(os.path.join(HERE, "hungry.onnx"), "wb") as f:
        f.write(hungry().SerializeToString())
    with open(os.path.join(HERE, "damaged.onnx"), "wb") as f:
        f.write(good[: len(good) // 2])


if __name__ == "__main__":
    main()

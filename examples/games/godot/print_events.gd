# The Godot client headless, for the test and for a look from the terminal:
#   godot3-server --no-window --path . -s print_events.gd --port=9000
extends SceneTree

const Events = preload("res://addons/pexlan_events/pexlan_events.gd")


func _init() -> void:
	var events = Events.new()
	for argument in OS.get_cmdline_args():
		if argument.begins_with("--port="):
			events.port = int(argument.split("=")[1])
	events.connect("event_onset", self, "_print", ["onset"])
	events.connect("event_end", self, "_print", ["end"])
	root.call_deferred("add_child", events)
	print("listening on %s:%d" % [events.host, events.port])


func _print(player: int, action: String, _event: Dictionary, phase: String) -> void:
	print("player %d %s %s" % [player, action, phase])

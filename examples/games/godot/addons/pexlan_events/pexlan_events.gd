# Receives pexlan-live's events in a Godot 3 game.
#
# Add this node to a scene (or as an autoload), start the game, then run
# `pexlan-live --udp 127.0.0.1:9000`. Every event's onset and end arrives as
# one UDP datagram holding a JSON object (schema version 1, docs/games.md),
# and is emitted as a signal. React on event_onset: it comes as soon as the
# motion is recognised; event_end carries the event's duration and peak.
extends Node

signal event_onset(player, action, event)
signal event_end(player, action, event)

const SCHEMA_VERSION = 1

export var port := 9000
export var host := "127.0.0.1"

var _socket := PacketPeerUDP.new()


func _ready() -> void:
	var error := _socket.listen(port, host)
	if error != OK:
		push_error("pexlan_events: cannot listen on %s:%d (error %d)" % [host, port, error])


func _process(_delta: float) -> void:
	while _socket.get_available_packet_count() > 0:
		_take(_socket.get_packet().get_string_from_utf8())


func _take(text: String) -> void:
	var parsed := JSON.parse(text)
	if parsed.error != OK or typeof(parsed.result) != TYPE_DICTIONARY:
		return
	var event: Dictionary = parsed.result
	if event.get("type") != "event" or event.get("version") != SCHEMA_VERSION:
		return
	# JSON numbers are floats in Godot 3: the player is a whole number.
	var player := int(event.get("player", 0))
	if event.get("phase") == "onset":
		emit_signal("event_onset", player, event.get("action"), event)
	else:
		emit_signal("event_end", player, event.get("action"), event)


func _exit_tree() -> void:
	_socket.close()
